#pragma once
// The settings group "卖家规则" on the configuration page: the price, title, stock and duplicate
// rules, an editable table of title replacements and a live preview of one title and one price.
// Every change goes straight into the rules store (as the settings page writes its values into
// the settings); "保存配置" writes the file.

#include <QWidget>
#include <functional>

#include "core/seller_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace kopirel {

class SellerRulesPanel : public QWidget {
    Q_OBJECT

public:
    explicit SellerRulesPanel(QWidget* parent = nullptr);

    // Shows the store's rules and writes every later change into it; `save` is the "保存配置"
    // command.
    void bind(SellerRulesStore& store, std::function<void()> save);
    // Lets go of the store (the application is going away).
    void unbind();

    // Shows the rules of the store again (the page is shown after a load, for example).
    void showRules();
    // The name of the first box whose text the rules do not take ("价格系数", "加减金额"); "" when
    // every box reads. A save must not go on while one does not: the store still holds the old value.
    QString invalidField() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads the controls into the store and refreshes the preview. A factor or amount that does
    // not read as a number keeps the store's value and marks its box.
    void writeRules();
    void refreshPreview();
    void addReplacementRow(const QString& from, const QString& to);

    SellerRulesStore* store = nullptr;
    std::function<void()> saveCommand;
    bool filling = false;

    QCheckBox* priceOn;
    QLineEdit* priceFactor;
    QLineEdit* priceAmount;
    QComboBox* priceRounding;
    QCheckBox* titleOn;
    QTableWidget* replacements;
    QLineEdit* deletedWords;
    QLineEdit* titlePrefix;
    QLineEdit* titleSuffix;
    QCheckBox* stockOn;
    QSpinBox* stockQuantity;
    QCheckBox* skipDuplicates;
    QLineEdit* sampleTitle;
    QLineEdit* samplePrice;
    QLabel* titlePreview;
    QLabel* pricePreview;
};

}  // namespace kopirel
