#pragma once
// The operation log, the tab "操作记录" under the item list on the collect page: read-only,
// appended in batches (a run writes about ten lines an item), so a long run never makes the window
// stutter. It follows the end while the user has not scrolled up.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

namespace kopirel {

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 80;

    explicit LogView(QWidget* parent = nullptr);
    // One whole line (its line end is dropped); shown at the next flush.
    void appendLine(const QString& line);
    // Shows the lines waiting now.
    void flush();
    int pendingLines() const { return static_cast<int>(pending.size()); }

private:
    QStringList pending;
    QTimer flushTimer;
};

}  // namespace kopirel
