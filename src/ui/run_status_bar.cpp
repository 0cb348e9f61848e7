#include "ui/run_status_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

#include "kopirel_version.h"

namespace kopirel {

QString formatDuration(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0) return QStringLiteral("--");
    const qint64 h = *seconds / 3600, m = *seconds % 3600 / 60, s = *seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

RunStatusBar::RunStatusBar(QStatusBar* bar)
    : version(new QLabel(QStringLiteral("版本号：V%1").arg(QString::fromLatin1(kKopirelVersion)))),
      status(new QLabel),
      progress(new QProgressBar) {
    version->setMinimumWidth(150);
    status->setObjectName(QStringLiteral("runStatus"));
    progress->setObjectName(QStringLiteral("runProgress"));
    progress->setMaximumWidth(180);
    progress->setMaximumHeight(14);
    progress->setTextVisible(false);
    progress->hide();
    bar->addWidget(version);
    bar->addWidget(status, 1);
    bar->addPermanentWidget(progress);
}

void RunStatusBar::showCollecting(const CrawlState& crawl) {
    if (crawl.lastPage > 0 && crawl.pagesRead > 0) {
        status->setText(
            QStringLiteral("正在读取宝贝列表：第 %1 / %2 页").arg(crawl.pagesRead).arg(crawl.lastPage));
    } else {
        status->setText(QStringLiteral("正在添加到列表…"));
    }
}

void RunStatusBar::showRun(const RunProgress& run) {
    status->setText(QStringLiteral("%1已下载 %2 / %3 个宝贝　%4 个/秒　剩余约 %5")
                        .arg(run.paused ? QStringLiteral("已暂停　") : QString())
                        .arg(run.finished)
                        .arg(run.total)
                        .arg(run.itemsPerSecond, 0, 'f', 1)
                        .arg(formatDuration(run.secondsLeft)));
    progress->setRange(0, std::max(run.total, 1));
    progress->setValue(run.finished);
    progress->show();
}

void RunStatusBar::showUpload(const UploadProgress& upload) {
    status->setText(
        QStringLiteral("正在上传到店铺：%1 / %2 个宝贝").arg(upload.finishedRows).arg(upload.totalRows));
    progress->setRange(0, std::max(upload.totalRows, 1));
    progress->setValue(upload.finishedRows);
    progress->show();
}

void RunStatusBar::showAuthorizing() {
    progress->hide();
    status->setText(QStringLiteral("正在向平台换取店铺授权…"));
}

void RunStatusBar::showIdle() {
    progress->hide();
    status->clear();
}

}  // namespace kopirel
