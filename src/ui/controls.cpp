#include "ui/controls.h"

namespace kopirel {

QString controlName(Control control) {
    switch (control) {
        case Control::StatusBar:
            return QStringLiteral("StatusBar");
        case Control::ModeDescription:
            return QStringLiteral("ModeDescription");
        case Control::IntroText:
            return QStringLiteral("IntroText");
        case Control::StartBrowser:
            return QStringLiteral("StartBrowser");
        case Control::AddressLabel:
            return QStringLiteral("AddressLabel");
        case Control::AddressBox:
            return QStringLiteral("AddressBox");
        case Control::AddButton:
            return QStringLiteral("AddButton");
        case Control::LoginButton:
            return QStringLiteral("LoginButton");
        case Control::SavePathBox:
            return QStringLiteral("SavePathBox");
        case Control::ChoosePathButton:
            return QStringLiteral("ChoosePathButton");
        case Control::ItemListView:
            return QStringLiteral("ItemListView");
        case Control::ItemCountLabel:
            return QStringLiteral("ItemCountLabel");
        case Control::DeleteButton:
            return QStringLiteral("DeleteButton");
        case Control::ClearButton:
            return QStringLiteral("ClearButton");
        case Control::ImportButton:
            return QStringLiteral("ImportButton");
        case Control::ExportButton:
            return QStringLiteral("ExportButton");
        case Control::GenerateButton:
            return QStringLiteral("GenerateButton");
        case Control::PauseButton:
            return QStringLiteral("PauseButton");
        case Control::StopButton:
            return QStringLiteral("StopButton");
        case Control::UploadButton:
            return QStringLiteral("UploadButton");
        case Control::AuthorizeButton:
            return QStringLiteral("AuthorizeButton");
        case Control::LogBox:
            return QStringLiteral("LogBox");
        case Control::DownloadDescPicturesBox:
            return QStringLiteral("DownloadDescPicturesBox");
        case Control::TaobaoSpaceOnlyBox:
            return QStringLiteral("TaobaoSpaceOnlyBox");
        case Control::FailPolicyCombo:
            return QStringLiteral("FailPolicyCombo");
        case Control::LinkLeaveRadio:
            return QStringLiteral("LinkLeaveRadio");
        case Control::LinkRemoveRadio:
            return QStringLiteral("LinkRemoveRadio");
        case Control::LinkReplaceRadio:
            return QStringLiteral("LinkReplaceRadio");
        case Control::LinkReplacementBox:
            return QStringLiteral("LinkReplacementBox");
        case Control::CustomSalePropsBox:
            return QStringLiteral("CustomSalePropsBox");
        case Control::RemoveSalePropsBox:
            return QStringLiteral("RemoveSalePropsBox");
        case Control::Layout4xRadio:
            return QStringLiteral("Layout4xRadio");
        case Control::Layout5xRadio:
            return QStringLiteral("Layout5xRadio");
        case Control::UploadAppCombo:
            return QStringLiteral("UploadAppCombo");
        case Control::ApproveInstockRadio:
            return QStringLiteral("ApproveInstockRadio");
        case Control::ApproveOnsaleRadio:
            return QStringLiteral("ApproveOnsaleRadio");
        case Control::OldInterfaceBox:
            return QStringLiteral("OldInterfaceBox");
        case Control::SaveSettingsButton:
            return QStringLiteral("SaveSettingsButton");
        case Control::HelpBrowser:
            return QStringLiteral("HelpBrowser");
    }
    return {};
}

}  // namespace kopirel
