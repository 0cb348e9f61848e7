#pragma once
// The start page (the introduction beside the start web page) and the help page (the help web
// page). Both show our own offline pages (or the addresses options/addresses.ini names).
//
// Our own pages are local HTML files and are shown by a text browser, so the window starts
// without the browser engine. A web view (Qt WebEngine, from the browser module) is made only the
// first time an outside http(s) address has to be shown.

#include <QHash>
#include <QWidget>
#include <functional>

#include "ui/controls.h"

class QStackedLayout;
class QTextBrowser;
class QUrl;

namespace kopirel {

// Makes the web view for an outside address; the view's "url" property shows an address.
// nullptr when no browser can be had.
using WebViewMaker = std::function<QWidget*()>;

// A box that shows a page: a local page in its text browser, an outside address in a web view
// made on first need. Without a web view maker (tests without a browser) an outside address is
// shown as its text.
class WebPageBox : public QWidget {
    Q_OBJECT
public:
    WebPageBox(Control role, WebViewMaker makeWebView, QWidget* parent = nullptr);
    void showAddress(const QString& address);
    QTextBrowser* pageView() const { return textView; }
    // nullptr until an outside address was shown.
    QWidget* webView() const { return outsideView; }

private:
    WebViewMaker makeView;
    QStackedLayout* stack;
    QTextBrowser* textView;
    QWidget* outsideView = nullptr;
};

class StartPage : public QWidget {
    Q_OBJECT
public:
    StartPage(const WebViewMaker& makeWebView, QHash<Control, QWidget*>& controls);
    void showAddress(const QString& address) { browser->showAddress(address); }
    WebPageBox* pageBox() const { return browser; }

private:
    WebPageBox* browser;
};

class HelpPage : public QWidget {
    Q_OBJECT
public:
    HelpPage(const WebViewMaker& makeWebView, QHash<Control, QWidget*>& controls);
    void showAddress(const QString& address) { browser->showAddress(address); }
    WebPageBox* pageBox() const { return browser; }

private:
    WebPageBox* browser;
};

}  // namespace kopirel
