#pragma once
// The configuration page: "宝贝采集设置" (the page values) and "卖家规则" (the seller's rules). It
// shows the values the engine hands it and hands every change the user makes back as a whole
// SettingsPageValues record.

#include <QHash>
#include <QWidget>
#include <functional>
#include <string>

#include "core/settings_values.h"
#include "ui/controls.h"

namespace kopirel {

class KopirelApp;
class SellerRulesPanel;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QHash<Control, QWidget*>& controls);

    // `refuse` shows why a save was refused (a message box of the window).
    void bind(KopirelApp& app, std::function<void(const QString& message)> refuse);
    void unbind();

    // Shows `values`; "只下载淘宝空间图片" is usable only with "下载描述图片".
    void showValues(const SettingsPageValues& values);
    // What the page shows now.
    SettingsPageValues values() const;
    SellerRulesPanel* rulesPanel() const { return rules; }

signals:
    // The seller chose another app for the upload: the shop's authorisation shown elsewhere may
    // no longer hold (a token belongs to the app it was granted to).
    void uploadAppChanged();

private:
    void changed();
    // The choices of "上传使用的应用" (the first credential, then every app key), `chosen` selected.
    void showUploadApps(const std::string& chosen);
    // "保存配置" on either tab: refused with a message naming the field while a rules box does not
    // read, so the seller is never told "已经保存！" for a value that was not taken.
    void save();

    QHash<Control, QWidget*>& controls;
    SellerRulesPanel* rules = nullptr;
    KopirelApp* app = nullptr;
    std::function<void(const QString&)> refusal;
    bool showing = false;
};

}  // namespace kopirel
