#pragma once
// The collect page: the address box, "添加到列表" and the login button, the package path with
// "更改", the item list with its count and commands, the run's buttons and the operation log.

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/display.h"
#include "ui/controls.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

namespace kopirel {

class ItemListModel;
class KopirelApp;
class LogView;

class CollectPage : public QWidget {
    Q_OBJECT
public:
    explicit CollectPage(QHash<Control, QWidget*>& controls);

    // What the page's buttons open outside it: the login window, the shop's authorisation (the
    // login window at the authorize address) and the upload of a chosen package.
    struct Windows {
        std::function<void()> openLoginWindow;
        std::function<void()> authorizeShop;
        std::function<void()> uploadPackage;
    };
    void bind(KopirelApp& app, Windows windows);
    void unbind();

    void showMode(const ModeView& mode);
    void showItemCount(std::size_t count);
    void showPackagePath(const std::string& path);
    void showCommandState(const CommandState& state);
    const CommandState& commandState() const { return commands; }
    // "授权店铺" while no shop is authorised, "取消授权" (with the seller's nick as tooltip) after.
    void showShopAuthorized(bool authorized, const QString& nick);

    QTreeView* listView() const { return itemView; }
    ItemListModel* listModel() const { return itemModel; }
    LogView* logView() const { return log; }
    QMenu* listMenu() const { return itemMenu; }
    // The rows selected in the list view, ascending, and the uppermost of them.
    std::vector<std::size_t> selectedRows() const;
    std::optional<std::size_t> currentRow() const;
    // Opens "列表菜单" as a right click at `position` (in the list's viewport) would; false when
    // the list is locked and no menu opens.
    bool requestListMenu(const QPoint& position);

private:
    void buildListMenu();
    void showDoneMark(int row);

    QHash<Control, QWidget*>& controls;
    KopirelApp* app = nullptr;
    Windows windows;
    bool shopAuthorized = false;
    CommandState commands;
    QLineEdit* addressBox = nullptr;
    QTreeView* itemView = nullptr;
    ItemListModel* itemModel = nullptr;
    LogView* log = nullptr;
    QMenu* itemMenu = nullptr;
};

}  // namespace kopirel
