#pragma once
// What the fill's source files share: the names it gives its temporary files and a
// guard for the handles it opens. Internal to the engine.
#include "platform/wipe_file_ops.h"

#include <QString>

namespace oblivo {

// The directory at the volume's root that holds the fill's files.
inline constexpr char kTempDir[] = "$oblivo";
// The file that sweeps the clusters the temporary directory held once it is gone.
inline constexpr char kSweepFile[] = "$oblivo.tmp";

// Closes a handle on every way out.
class HandleGuard {
public:
    HandleGuard(WipeFileOps &ops, FileHandle h) : m_ops(ops), m_h(h) {}
    ~HandleGuard() { m_ops.close(m_h); }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;
    FileHandle get() const { return m_h; }

private:
    WipeFileOps &m_ops;
    FileHandle m_h;
};

inline QString fileErrorText(int code)
{
    return QString::fromStdString(WipeFileOps::errorText(code));
}

} // namespace oblivo
