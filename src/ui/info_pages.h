#pragma once
// The start page (the introduction beside the start web page) and the help page (the help web
// page). Both show our own offline pages (or the addresses options/addresses.ini names).

#include <QHash>
#include <QWidget>

#include "ui/controls.h"

namespace kopirel {

// A box that shows a web page: a web view, or (in tests without a browser) a label with its address.
class WebPageBox : public QWidget {
    Q_OBJECT
public:
    WebPageBox(Control role, bool webView, QWidget* parent = nullptr);
    void showAddress(const QString& address);
    QWidget* view() const { return content; }

private:
    QWidget* content;
};

class StartPage : public QWidget {
    Q_OBJECT
public:
    StartPage(bool webViews, QHash<Control, QWidget*>& controls);
    void showAddress(const QString& address) { browser->showAddress(address); }

private:
    WebPageBox* browser;
};

class HelpPage : public QWidget {
    Q_OBJECT
public:
    HelpPage(bool webViews, QHash<Control, QWidget*>& controls);
    void showAddress(const QString& address) { browser->showAddress(address); }

private:
    WebPageBox* browser;
};

}  // namespace kopirel
