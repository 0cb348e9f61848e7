#include "core/display.h"

namespace kopirel {

const char* controlName(Control control) {
    switch (control) {
        case Control::MainWindow:
            return "MainWindow";
        case Control::TabControl:
            return "TabControl";
        case Control::ModeDescription:
            return "ModeDescription";
        case Control::StatusBar:
            return "StatusBar";
        case Control::IntroText:
            return "IntroText";
        case Control::StartBrowser:
            return "StartBrowser";
        case Control::AddressLabel:
            return "AddressLabel";
        case Control::AddressBox:
            return "AddressBox";
        case Control::AddButton:
            return "AddButton";
        case Control::LoginButton:
            return "LoginButton";
        case Control::SavePathBox:
            return "SavePathBox";
        case Control::ChoosePathButton:
            return "ChoosePathButton";
        case Control::PageBrowser:
            return "PageBrowser";
        case Control::ItemListView:
            return "ItemListView";
        case Control::ItemCountLabel:
            return "ItemCountLabel";
        case Control::DeleteButton:
            return "DeleteButton";
        case Control::ClearButton:
            return "ClearButton";
        case Control::ImportButton:
            return "ImportButton";
        case Control::ExportButton:
            return "ExportButton";
        case Control::GenerateButton:
            return "GenerateButton";
        case Control::PauseButton:
            return "PauseButton";
        case Control::StopButton:
            return "StopButton";
        case Control::ReportButton:
            return "ReportButton";
        case Control::LogBox:
            return "LogBox";
        case Control::DownloadDescPicturesBox:
            return "DownloadDescPicturesBox";
        case Control::TaobaoSpaceOnlyBox:
            return "TaobaoSpaceOnlyBox";
        case Control::FailPolicyCombo:
            return "FailPolicyCombo";
        case Control::LinkLeaveRadio:
            return "LinkLeaveRadio";
        case Control::LinkRemoveRadio:
            return "LinkRemoveRadio";
        case Control::LinkReplaceRadio:
            return "LinkReplaceRadio";
        case Control::LinkReplacementBox:
            return "LinkReplacementBox";
        case Control::CustomSalePropsBox:
            return "CustomSalePropsBox";
        case Control::RemoveSalePropsBox:
            return "RemoveSalePropsBox";
        case Control::Layout4xRadio:
            return "Layout4xRadio";
        case Control::Layout5xRadio:
            return "Layout5xRadio";
        case Control::SaveSettingsButton:
            return "SaveSettingsButton";
        case Control::HelpBrowser:
            return "HelpBrowser";
        case Control::SplashText:
            return "SplashText";
        case Control::SplashProgress:
            return "SplashProgress";
    }
    return "?";
}

}  // namespace kopirel
