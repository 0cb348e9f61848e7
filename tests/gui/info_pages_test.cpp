// The start and help pages: our own pages show in the window's text browser without the browser
// engine, and only an outside address makes a web view, once.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <vector>

#include "core/program_home.h"
#include "text/native_path.h"
#include "ui/desktop_program.h"
#include "ui/main_window.h"

namespace kopirel {
namespace {

// Each test builds a main window over a temporary program home that already holds the built-in
// pages, asks for pages through showPage and checks which widget displays them. Web views come
// from the makeWebView option, which here returns plain widgets and records them in madeViews, so
// the size of that list shows whether an outside address was met. The constructor installs the
// pages before it creates the window.
struct InfoPagesTest : ::testing::Test {
    InfoPagesTest() {
        installBuiltInPages(home());
        MainWindowOptions options;
        options.trayAvailable = [] { return false; };
        options.makeWebView = [this]() -> QWidget* {
            auto* view = new QWidget;
            madeViews.push_back(view);
            return view;
        };
        window = std::make_unique<MainWindow>(options);
    }

    std::filesystem::path home() const { return std::filesystem::path(folder.path().toStdString()); }
    // showPage is given the file's path through gbkPathText, not a file URL; the source check in
    // the first test builds its URL from the path separately.
    std::string pageAddress(const char* name) const { return gbkPathText(builtInPagesFolder(home()) / name); }
    QTextBrowser* textView(Control control) const {
        return qobject_cast<QTextBrowser*>(window->control(control));
    }
    void show(Page page, const std::string& address) {
        window->showPage(
            {page, page == Page::Help ? BannerPicture::Help : BannerPicture::Start, "", address});
    }

    QTemporaryDir folder;
    std::vector<QWidget*> madeViews;
    // Declared last and so destroyed first: the makeWebView lambda captures this and writes to
    // madeViews, and the displayed pages lie in the folder that QTemporaryDir removes.
    std::unique_ptr<MainWindow> window;
};

TEST_F(InfoPagesTest, ourOwnPagesShowWithTheirPicturesAndMakeNoWebView) {
    struct Case {
        Page page;
        Control control;
        const char* file;
        const char* heading;
        const char* picture;
    };
    const Case cases[] = {
        {Page::Start, Control::StartBrowser, "start.html", "欢迎使用 Kopirel", "logo.svg"},
        {Page::Help, Control::HelpBrowser, "help.html", "Kopirel 使用帮助", "logo.svg"},
        {Page::Help, Control::HelpBrowser, "failure.html", "为什么会下载失败", "reason-locked.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        show(c.page, pageAddress(c.file));
        QTextBrowser* view = textView(c.control);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(
            view->source(),
            QUrl::fromLocalFile(QString::fromStdString((builtInPagesFolder(home()) / c.file).string())));
        EXPECT_TRUE(view->toPlainText().contains(QString::fromUtf8(c.heading)));
        // The drawings are files beside the page, which the text browser reads and decodes.
        const QVariant picture =
            view->loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(c.picture)));
        // A missing picture gives an empty byte array, which decodes to a null image, so absent
        // and undecodable drawings both fail here.
        EXPECT_FALSE(QImage::fromData(picture.toByteArray()).isNull());
    }
    EXPECT_TRUE(madeViews.empty());
}

TEST_F(InfoPagesTest, anOutsideAddressMakesOneWebViewOnceAndOurPageComesBackWithoutIt) {
    show(Page::Help, pageAddress("help.html"));
    show(Page::Help, "http://127.0.0.1:9/help.html");
    ASSERT_EQ(madeViews.size(), 1u);
    // A plain QWidget declares no url property, so the value read here is a dynamic one set on it.
    EXPECT_EQ(madeViews[0]->property("url").toUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/help.html")));
    // The test does not show the window itself, so isVisibleTo asks whether the view would appear
    // if its window did.
    EXPECT_TRUE(madeViews[0]->isVisibleTo(window.get()));
    EXPECT_FALSE(textView(Control::HelpBrowser)->isVisibleTo(window.get()));

    show(Page::Help, "https://127.0.0.1:9/other.html");
    ASSERT_EQ(madeViews.size(), 1u);
    EXPECT_EQ(madeViews[0]->property("url").toUrl(), QUrl(QStringLiteral("https://127.0.0.1:9/other.html")));

    show(Page::Help, pageAddress("help.html"));
    EXPECT_TRUE(textView(Control::HelpBrowser)->isVisibleTo(window.get()));
    EXPECT_FALSE(madeViews[0]->isVisibleTo(window.get()));
    // The start page has a box of its own, still without a web view.
    show(Page::Start, pageAddress("start.html"));
    EXPECT_EQ(madeViews.size(), 1u);
}

}  // namespace
}  // namespace kopirel
