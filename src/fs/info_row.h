#pragma once
#include <QString>

namespace oblivo {

// One row of the drive information panel.
struct InfoRow {
    QString name;
    QString value; // empty: a heading or notice row
    bool operator==(const InfoRow &) const = default;
};

} // namespace oblivo
