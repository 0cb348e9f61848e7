#pragma once
// The login window: the marketplace's own login page in a small browser window on the program's
// one browser profile, so a login made here reaches the hidden browser and, through the cookie
// bridge, the engine's own requests. The user logs in and closes the window.

#include <memory>

#include <QDialog>

namespace kopirel {

class BrowserProfile;
class EventPump;
class WebEnginePage;

class LoginWindow : public QDialog {
    Q_OBJECT
public:
    LoginWindow(BrowserProfile& profile, EventPump& events, const std::string& loginPageAddress,
                QWidget* parent = nullptr);
    ~LoginWindow() override;

private:
    std::unique_ptr<WebEnginePage> page;
    QWidget* view = nullptr;  // shows `page`; destroyed before it
};

}  // namespace kopirel
