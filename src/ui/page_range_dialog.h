#pragma once
// The dialog "待列出宝贝数量太多！": the user narrows a long shop to at most 36 pages. It closes only
// through "确定" with a range the page-range rules accept; its close box and Escape do nothing.

#include <QDialog>

#include "collect/page_range.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kopirel {

class PageRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageRangeDialog(QWidget* parent = nullptr);

    // Prepares the dialog for a shop of `totalPages` pages (suggests the first 36).
    void prepare(int totalPages);
    PageRange acceptedRange() const { return range; }

    QLineEdit* startBox() const { return start; }
    QLineEdit* endBox() const { return end; }
    QPushButton* confirmButton() const { return confirm; }
    QLabel* messageLabel() const { return message; }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void tryAccept();

    QLineEdit* start;
    QLineEdit* end;
    QPushButton* confirm;
    QLabel* message;
    int total = 0;
    PageRange range;
};

// The crawl's question, answered by the dialog (modal, so the crawl waits for it).
class DialogPageRangePrompt : public PageRangePrompt {
public:
    explicit DialogPageRangePrompt(QWidget* dialogParent) : parent(dialogParent) {}
    std::optional<PageRange> askPageRange(int totalPages) override;
    // The dialog while it is open (tests answer it).
    PageRangeDialog* openDialog() const { return dialog; }

private:
    QWidget* parent;
    PageRangeDialog* dialog = nullptr;
};

}  // namespace kopirel
