#pragma once
// The list view's model over the engine's ItemList: four columns "名称", "价格", "宝贝地址", "ID".
// It follows the list's change notifications: changes made on the GUI thread are shown at once,
// changes from worker threads (the done marks of a run) are posted to the GUI thread. The row
// count it shows is its own, moved in step with those notifications, so the view never asks for a
// row the list does not have.

#include <QAbstractTableModel>
#include <QThread>

#include "core/model.h"

namespace kopirel {

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ItemListModel(ItemList& list, QObject* parent = nullptr);
    ~ItemListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The done mark of a row may have changed; the view reads the mark itself.
    void doneMarkChanged(int row);
    // Rows were added, removed or cleared (the item count and the kept list follow).
    void rowsChanged();

private:
    void apply(const ItemListChange& change);

    ItemList& items;
    int shownRows = 0;
};

}  // namespace kopirel
