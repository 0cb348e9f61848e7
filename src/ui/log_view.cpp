#include "ui/log_view.h"

#include <QScrollBar>

namespace kopirel {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Long lines (a package path, a platform's answer) wrap at the box's width instead of
    // running off its right edge.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(kFlushIntervalMs);
    connect(&flushTimer, &QTimer::timeout, this, &LogView::flush);
}

void LogView::appendLine(const QString& line) {
    QString text = line;
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    pending.push_back(text);
    if (!flushTimer.isActive()) flushTimer.start();
}

void LogView::flush() {
    flushTimer.stop();
    if (pending.isEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    appendPlainText(pending.join(QLatin1Char('\n')));
    pending.clear();
    if (following) bar->setValue(bar->maximum());
}

}  // namespace kopirel
