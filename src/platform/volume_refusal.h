#pragma once
// Volumes Oblivo never formats or fills, whatever the user picks: checked before any
// question is asked and again by the formatter before it unmounts anything.
#include "platform/volume_table.h"

#include <QString>
#include <QStringList>

namespace oblivo {

struct RefusalSources {
    QString sysfsRoot = QStringLiteral("/sys");
    // Files whose volume must stay: the running program and its settings file.
    QStringList protectedFiles;
};

// Why the volume must not be wiped ("it holds the running system"), or empty.
QString refusalReason(const Volume &volume, const VolumeTable &table, const RefusalSources &sources);

// The protected files of this process: its executable, its settings file, the letter store.
RefusalSources liveRefusalSources();

} // namespace oblivo
