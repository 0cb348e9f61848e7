#pragma once
// The configuration page: "宝贝采集设置" (the page values) and "卖家规则" (the seller's rules). It
// shows the values the engine hands it and hands every change the user makes back as a whole
// SettingsPageValues record.

#include <QHash>
#include <QWidget>
#include <functional>

#include "core/settings_values.h"
#include "ui/controls.h"

namespace kopirel {

class KopirelApp;
class SellerRulesPanel;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QHash<Control, QWidget*>& controls);

    void bind(KopirelApp& app);
    void unbind();

    // Shows `values`; "只下载淘宝空间图片" is usable only with "下载描述图片".
    void showValues(const SettingsPageValues& values);
    // What the page shows now.
    SettingsPageValues values() const;
    SellerRulesPanel* rulesPanel() const { return rules; }

private:
    void changed();

    QHash<Control, QWidget*>& controls;
    SellerRulesPanel* rules = nullptr;
    KopirelApp* app = nullptr;
    bool showing = false;
};

}  // namespace kopirel
