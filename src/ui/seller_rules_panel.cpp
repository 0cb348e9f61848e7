#include "ui/seller_rules_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "text/gbk.h"
#include "ui/qt_text.h"

namespace kopirel {

namespace {

// The rounding modes in the order of the combo box.
constexpr PriceRounding kRoundings[] = {PriceRounding::Cent, PriceRounding::Whole, PriceRounding::End9,
                                        PriceRounding::End99};

template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A number box: marked, and its value not taken, when its text does not read as a number the
// rule accepts.
bool numberBoxReads(const QLineEdit* box, std::int64_t& value, bool allowNegative,
                    bool (*accepted)(std::int64_t)) {
    return parseDecimalMicros(box->text().toStdString(), value, allowNegative) && accepted(value);
}

bool readNumberBox(QLineEdit* box, std::int64_t& micros, bool allowNegative, bool (*accepted)(std::int64_t)) {
    std::int64_t value = 0;
    const bool ok = numberBoxReads(box, value, allowNegative, accepted);
    box->setStyleSheet(ok ? QString() : QStringLiteral("background: #ffd8d8;"));
    if (ok) micros = value;
    return ok;
}

}  // namespace

SellerRulesPanel::SellerRulesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sellerRulesPanel"));
    priceOn = named(new QCheckBox(utf8("启用价格规则")), "priceRuleBox");
    priceFactor = named(new QLineEdit(QStringLiteral("1")), "priceFactorBox");
    priceAmount = named(new QLineEdit(QStringLiteral("0")), "priceAmountBox");
    priceRounding = named(new QComboBox, "priceRoundingCombo");
    priceRounding->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    priceRounding->addItems(
        {utf8("保留两位小数（0.01）"), utf8("取整到元"), utf8("尾数为 .9"), utf8("尾数为 .99")});
    titleOn = named(new QCheckBox(utf8("启用标题规则")), "titleRuleBox");
    replacements = named(new QTableWidget(0, 2), "titleReplacementTable");
    replacements->setHorizontalHeaderLabels({utf8("原文字"), utf8("替换为（空为删除）")});
    replacements->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    replacements->setMinimumHeight(110);
    auto* addRow = named(new QPushButton(utf8("添加一行")), "addReplacementButton");
    auto* removeRow = named(new QPushButton(utf8("删除选中行")), "removeReplacementButton");
    deletedWords = named(new QLineEdit, "deletedWordsBox");
    deletedWords->setPlaceholderText(utf8("多个词用 | 分隔，如品牌名"));
    titlePrefix = named(new QLineEdit, "titlePrefixBox");
    titleSuffix = named(new QLineEdit, "titleSuffixBox");
    stockOn = named(new QCheckBox(utf8("统一库存数量：")), "stockRuleBox");
    stockQuantity = named(new QSpinBox, "stockQuantityBox");
    stockQuantity->setRange(0, static_cast<int>(kMaxStockQuantity));
    skipDuplicates = named(new QCheckBox(utf8("添加到列表时跳过列表中已有的宝贝（导入列表不受影响）")),
                           "skipDuplicatesBox");
    sampleTitle = named(new QLineEdit(utf8("2024新款 春季 女装 外套")), "sampleTitleBox");
    samplePrice = named(new QLineEdit(QStringLiteral("99.00")), "samplePriceBox");
    titlePreview = named(new QLabel, "titlePreviewLabel");
    pricePreview = named(new QLabel, "pricePreviewLabel");
    titlePreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* save = named(new QPushButton(utf8("保存配置")), "saveRulesButton");

    auto* price = new QGroupBox(utf8("价格"));
    auto* priceGrid = new QGridLayout(price);
    priceGrid->addWidget(priceOn, 0, 0);
    priceGrid->addWidget(new QLabel(utf8("原价 ×")), 0, 1);
    priceGrid->addWidget(priceFactor, 0, 2);
    priceGrid->addWidget(new QLabel(utf8("＋")), 0, 3);
    priceGrid->addWidget(priceAmount, 0, 4);
    priceGrid->addWidget(new QLabel(utf8("取整：")), 0, 5);
    priceGrid->addWidget(priceRounding, 0, 6);

    auto* title = new QGroupBox(utf8("标题（淘宝标题最多60字节，即30个汉字，超出部分截去）"));
    auto* titleGrid = new QGridLayout(title);
    titleGrid->addWidget(titleOn, 0, 0);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addStretch();
    rowButtons->addWidget(addRow);
    rowButtons->addWidget(removeRow);
    titleGrid->addLayout(rowButtons, 0, 1, 1, 3);
    titleGrid->addWidget(replacements, 1, 0, 1, 4);
    titleGrid->addWidget(new QLabel(utf8("删除词：")), 2, 0);
    titleGrid->addWidget(deletedWords, 2, 1, 1, 3);
    titleGrid->addWidget(new QLabel(utf8("标题前缀：")), 3, 0);
    titleGrid->addWidget(titlePrefix, 3, 1);
    titleGrid->addWidget(new QLabel(utf8("标题后缀：")), 3, 2);
    titleGrid->addWidget(titleSuffix, 3, 3);

    auto* other = new QGroupBox(utf8("库存与重复"));
    auto* otherGrid = new QGridLayout(other);
    otherGrid->addWidget(stockOn, 0, 0);
    otherGrid->addWidget(stockQuantity, 0, 1);
    otherGrid->addWidget(skipDuplicates, 1, 0, 1, 3);
    otherGrid->setColumnStretch(2, 1);

    auto* preview = new QGroupBox(utf8("预览"));
    auto* previewGrid = new QGridLayout(preview);
    previewGrid->addWidget(new QLabel(utf8("示例标题：")), 0, 0);
    previewGrid->addWidget(sampleTitle, 0, 1);
    previewGrid->addWidget(titlePreview, 1, 1);
    previewGrid->addWidget(new QLabel(utf8("示例价格：")), 2, 0);
    previewGrid->addWidget(samplePrice, 2, 1);
    previewGrid->addWidget(pricePreview, 3, 1);
    previewGrid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    for (QGroupBox* group : {price, title, other, preview}) layout->addWidget(group);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(save);
    layout->addLayout(saveRow);

    for (QCheckBox* box : {priceOn, titleOn, stockOn, skipDuplicates}) {
        connect(box, &QCheckBox::toggled, this, [this] { writeRules(); });
    }
    for (QLineEdit* box : {priceFactor, priceAmount, deletedWords, titlePrefix, titleSuffix}) {
        connect(box, &QLineEdit::textChanged, this, [this] { writeRules(); });
    }
    for (QLineEdit* box : {sampleTitle, samplePrice}) {
        connect(box, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    }
    connect(priceRounding, &QComboBox::currentIndexChanged, this, [this] { writeRules(); });
    connect(stockQuantity, &QSpinBox::valueChanged, this, [this] { writeRules(); });
    connect(replacements, &QTableWidget::itemChanged, this, [this] { writeRules(); });
    connect(addRow, &QPushButton::clicked, this, [this] {
        addReplacementRow({}, {});
        replacements->editItem(replacements->item(replacements->rowCount() - 1, 0));
    });
    connect(removeRow, &QPushButton::clicked, this, [this] {
        const int row = replacements->currentRow();
        if (row < 0) return;
        replacements->removeRow(row);
        writeRules();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (saveCommand) saveCommand();
    });
    refreshPreview();
}

void SellerRulesPanel::bind(SellerRulesStore& rulesStore, std::function<void()> save) {
    store = &rulesStore;
    saveCommand = std::move(save);
    showRules();
}

void SellerRulesPanel::unbind() {
    store = nullptr;
    saveCommand = {};
}

void SellerRulesPanel::showEvent(QShowEvent* event) {
    showRules();
    QWidget::showEvent(event);
}

void SellerRulesPanel::addReplacementRow(const QString& from, const QString& to) {
    const bool wasFilling = filling;
    filling = true;
    const int row = replacements->rowCount();
    replacements->insertRow(row);
    replacements->setItem(row, 0, new QTableWidgetItem(from));
    replacements->setItem(row, 1, new QTableWidgetItem(to));
    filling = wasFilling;
}

void SellerRulesPanel::showRules() {
    if (!store) return;
    const SellerRules r = store->current();
    filling = true;
    priceOn->setChecked(r.priceOn);
    priceFactor->setText(QString::fromStdString(decimalText(r.priceFactorMicros)));
    priceAmount->setText(QString::fromStdString(decimalText(r.priceAmountMicros)));
    for (int i = 0; i < 4; ++i) {
        if (kRoundings[i] == r.priceRounding) priceRounding->setCurrentIndex(i);
    }
    titleOn->setChecked(r.titleOn);
    replacements->setRowCount(0);
    for (const TitleReplacement& rule : r.titleReplacements)
        addReplacementRow(fromGbk(rule.from), fromGbk(rule.to));
    QStringList words;
    for (const std::string& word : r.titleDeletedWords) words << fromGbk(word);
    deletedWords->setText(words.join(QLatin1Char('|')));
    titlePrefix->setText(fromGbk(r.titlePrefix));
    titleSuffix->setText(fromGbk(r.titleSuffix));
    stockOn->setChecked(r.stockOn);
    stockQuantity->setValue(static_cast<int>(r.stockQuantity));
    skipDuplicates->setChecked(r.skipDuplicates);
    filling = false;
    refreshPreview();
}

void SellerRulesPanel::writeRules() {
    if (filling || !store) {
        refreshPreview();
        return;
    }
    SellerRules r = store->current();
    r.priceOn = priceOn->isChecked();
    readNumberBox(priceFactor, r.priceFactorMicros, false, priceFactorAccepted);
    readNumberBox(priceAmount, r.priceAmountMicros, true, priceAmountAccepted);
    r.priceRounding = kRoundings[std::max(0, priceRounding->currentIndex())];
    r.titleOn = titleOn->isChecked();
    r.titleReplacements.clear();
    for (int row = 0; row < replacements->rowCount(); ++row) {
        const QTableWidgetItem* from = replacements->item(row, 0);
        const QTableWidgetItem* to = replacements->item(row, 1);
        // A row without a "from" text is still being filled in.
        if (!from || from->text().isEmpty()) continue;
        r.titleReplacements.push_back({toGbk(from->text()), to ? toGbk(to->text()) : std::string()});
    }
    r.titleDeletedWords.clear();
    for (const QString& word : deletedWords->text().split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        r.titleDeletedWords.push_back(toGbk(word));
    }
    r.titlePrefix = toGbk(titlePrefix->text());
    r.titleSuffix = toGbk(titleSuffix->text());
    r.stockOn = stockOn->isChecked();
    r.stockQuantity = stockQuantity->value();
    r.skipDuplicates = skipDuplicates->isChecked();
    store->set(std::move(r));
    refreshPreview();
}

QString SellerRulesPanel::invalidField() const {
    std::int64_t value = 0;
    if (!numberBoxReads(priceFactor, value, false, priceFactorAccepted)) return utf8("价格系数");
    if (!numberBoxReads(priceAmount, value, true, priceAmountAccepted)) return utf8("加减金额");
    return {};
}

void SellerRulesPanel::refreshPreview() {
    const SellerRules r = store ? store->current() : SellerRules();
    const std::string sample = toGbk(sampleTitle->text());
    const std::string ruled = r.titleOn ? ruledTitle(sample, r) : sample;
    titlePreview->setText(utf8("标题：") + fromGbk(ruled) + utf8("（%1 字节）").arg(ruled.size()));
    const std::string price = samplePrice->text().toStdString();
    if (!r.priceOn) {
        pricePreview->setText(utf8("价格：") + samplePrice->text() + utf8("（价格规则未启用）"));
    } else if (std::string ruledPriceText; rulePrice(price, r, ruledPriceText) == PriceRuleOutcome::Ruled) {
        pricePreview->setText(utf8("价格：") + QString::fromStdString(ruledPriceText));
    } else if (rulePrice(price, r, ruledPriceText) == PriceRuleOutcome::AboveHighest) {
        pricePreview->setText(utf8("价格：") + samplePrice->text() +
                              utf8("（改价后超过平台最高价，保持原价）"));
    } else {
        pricePreview->setText(utf8("价格：") + samplePrice->text() +
                              utf8("（不是有效数字或改价后不大于0，保持原价）"));
    }
}

}  // namespace kopirel
