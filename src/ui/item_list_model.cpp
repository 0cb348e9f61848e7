#include "ui/item_list_model.h"

#include <QCoreApplication>

#include "ui/qt_text.h"

namespace kopirel {

ItemListModel::ItemListModel(ItemList& list, QObject* parent)
    : QAbstractTableModel(parent), items(list), shownRows(static_cast<int>(list.count())) {
    items.setObserver([this](const ItemListChange& change) {
        if (QThread::currentThread() == thread()) {
            apply(change);
        } else {
            QMetaObject::invokeMethod(
                this, [this, change] { apply(change); }, Qt::QueuedConnection);
        }
    });
}

ItemListModel::~ItemListModel() {
    items.setObserver({});
}

void ItemListModel::apply(const ItemListChange& change) {
    const int position = static_cast<int>(change.position);
    switch (change.kind) {
        case ItemListChange::Kind::Appended:
            beginInsertRows({}, shownRows, shownRows);
            ++shownRows;
            endInsertRows();
            emit rowsChanged();
            break;
        case ItemListChange::Kind::Removed:
            if (position >= shownRows) break;
            beginRemoveRows({}, position, position);
            --shownRows;
            endRemoveRows();
            emit rowsChanged();
            break;
        case ItemListChange::Kind::Cleared:
            beginResetModel();
            shownRows = 0;
            endResetModel();
            emit rowsChanged();
            break;
        case ItemListChange::Kind::FieldChanged:
            if (position < shownRows) {
                const int column = static_cast<int>(change.column);
                emit dataChanged(index(position, column), index(position, column));
            }
            break;
        case ItemListChange::Kind::DoneChanged:
            if (position < shownRows) emit doneMarkChanged(position);
            break;
    }
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows;
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownRows) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // The title and the address as tooltips: their columns may be narrower than they are.
    if (role == Qt::ToolTipRole && index.column() != 0 && index.column() != 2) return {};
    return fromGbk(
        items.field(static_cast<std::size_t>(index.row()), static_cast<ItemColumn>(index.column())));
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[] = {"名称", "价格", "宝贝地址", "ID"};
    if (section < 0 || section > 3) return {};
    return QString::fromUtf8(kHeaders[section]);
}

}  // namespace kopirel
