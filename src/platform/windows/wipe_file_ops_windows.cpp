// The fill's file work through the Windows file API. Directories are held open without
// delete sharing, so nobody can rename them or swap them for a junction while names are
// opened below them; reparse points are opened as themselves and refused.
#include "platform/wipe_file_ops.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace oblivo {

namespace {

std::wstring widen(const std::string &text)
{
    if (text.empty())
        return {};
    UINT codePage = CP_UTF8;
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    }
    std::wstring out(size_t(std::max(n, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t *text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// The engine speaks errno codes on every platform.
int errnoFor(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_NOT_READY: return ENODEV;
    default: return EIO;
    }
}

int lastError()
{
    return -errnoFor(GetLastError());
}

bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of("\\/:") == std::string::npos;
}

class Win32WipeFileOps final : public WipeFileOps {
public:
    bool queryFreeSpace(FileHandle dir, FreeSpace &space) override
    {
        // Asked of the volume the handle is on (its GUID path), so a letter that names
        // another volume by now is not asked; the handle's own path where that is unknown.
        std::wstring where = volumeOf(dir);
        if (where.empty())
            where = pathOf(dir);
        ULARGE_INTEGER available{}, total{}, totalFree{};
        if (where.empty() || !GetDiskFreeSpaceExW(where.c_str(), &available, &total, &totalFree))
            return false;
        space.available = int64_t(available.QuadPart);
        space.totalSize = int64_t(total.QuadPart);
        space.totalFree = int64_t(totalFree.QuadPart);
        return true;
    }

    FileHandle openRoot(const std::string &root, int &error) override
    {
        std::wstring path = widen(root);
        if (path.empty()) {
            error = -ENOENT;
            return kNoHandle;
        }
        if (path.back() != L'\\' && path.back() != L'/')
            path += L'\\';
        return openDir(path, false, error);
    }

    bool identify(FileHandle handle, FileIdentity &id) override
    {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(HANDLE(handle), &info))
            return false;
        id = identityOf(HANDLE(handle), info);
        return true;
    }

    bool identifyPath(const std::string &path, FileIdentity &id) override
    {
        HANDLE h = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(h, &info);
        if (ok)
            id = identityOf(h, info);
        CloseHandle(h);
        return ok;
    }

    int makeDirectory(FileHandle dir, const std::string &name) override
    {
        const std::wstring path = childPath(dir, name);
        if (path.empty())
            return -EINVAL;
        if (CreateDirectoryW(path.c_str(), nullptr))
            return 0;
        const int rc = lastError();
        if (rc != -EEXIST)
            return rc;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return lastError();
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? 0 : -ENOTDIR;
    }

    FileHandle openDirectory(FileHandle dir, const std::string &name, int &error) override
    {
        const std::wstring path = childPath(dir, name);
        if (path.empty()) {
            error = -EINVAL;
            return kNoHandle;
        }
        return openDir(path + L'\\', true, error);
    }

    FileHandle createFile(FileHandle dir, const std::string &name, int &error) override
    {
        const std::wstring path = childPath(dir, name);
        if (path.empty()) {
            error = -EINVAL;
            return kNoHandle;
        }
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = lastError();
            return kNoHandle;
        }
        // A link, a directory or a device under that name is not ours to write into.
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info) || GetFileType(h) != FILE_TYPE_DISK
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
            CloseHandle(h);
            error = -EINVAL;
            return kNoHandle;
        }
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
            error = lastError();
            CloseHandle(h);
            return kNoHandle;
        }
        error = 0;
        return remember(h, path);
    }

    void setHiddenArchive(FileHandle file) override
    {
        FILE_BASIC_INFO basic{};
        HANDLE h = HANDLE(file);
        if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
            return;
        basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }

    int64_t writeRepeated(FileHandle file, const uint8_t *chunk, int chunkSize, int64_t offset,
                          int64_t length) override
    {
        if (chunkSize <= 0 || length <= 0)
            return 0;
        // One write carries many chunks: the pattern laid out once, written from the
        // place inside it where the offset falls.
        const int64_t batchChunks = std::max<int64_t>(1, (int64_t(1) << 20) / chunkSize);
        const int64_t span = std::min<int64_t>(length, batchChunks * chunkSize);
        std::vector<uint8_t> pattern(size_t(span + chunkSize));
        for (size_t at = 0; at < pattern.size(); at += size_t(chunkSize))
            std::memcpy(pattern.data() + at, chunk, std::min<size_t>(size_t(chunkSize), pattern.size() - at));
        int64_t done = 0;
        while (done < length) {
            const int64_t inChunk = (offset + done) % chunkSize;
            const DWORD piece = DWORD(std::min<int64_t>(span, length - done));
            OVERLAPPED at{};
            const uint64_t position = uint64_t(offset + done);
            at.Offset = DWORD(position & 0xFFFFFFFFu);
            at.OffsetHigh = DWORD(position >> 32);
            DWORD written = 0;
            if (!WriteFile(HANDLE(file), pattern.data() + inChunk, piece, &written, &at)) {
                const int rc = lastError();
                if (written == 0)
                    return done > 0 ? done : rc;
            }
            if (written == 0)
                return done > 0 ? done : -ENOSPC;
            done += written;
        }
        return done;
    }

    int flush(FileHandle file) override { return FlushFileBuffers(HANDLE(file)) ? 0 : lastError(); }

    void close(FileHandle handle) override
    {
        if (handle == kNoHandle)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.erase(handle);
        }
        CloseHandle(HANDLE(handle));
    }

    std::vector<std::string> listFiles(FileHandle dir) override
    {
        std::vector<std::string> names;
        const std::wstring base = pathOf(dir);
        if (base.empty())
            return names;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((base + L'*').c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue; // also "." and ".."
            names.push_back(narrow(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    int removeFile(FileHandle dir, const std::string &name) override
    {
        const std::wstring path = childPath(dir, name);
        if (path.empty())
            return -EINVAL;
        // Hidden and read-only files refuse deletion until their attributes are plain.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(path.c_str()) ? 0 : lastError();
    }

    int removeDirectory(FileHandle dir, const std::string &name) override
    {
        const std::wstring path = childPath(dir, name);
        if (path.empty())
            return -EINVAL;
        // A junction planted under the name goes as a link; its target stays.
        return RemoveDirectoryW(path.c_str()) ? 0 : lastError();
    }

private:
    // The volume serial number stands for the device, the file index for the inode.
    static FileIdentity identityOf(HANDLE h, const BY_HANDLE_FILE_INFORMATION &info)
    {
        // The serial number as the drive table reads it: Wine gives file information
        // another one for volumes whose file system it does not parse itself.
        DWORD serial = info.dwVolumeSerialNumber;
        if (DWORD volumeSerial = 0; GetVolumeInformationByHandleW(h, nullptr, 0, &volumeSerial, nullptr, nullptr, nullptr, 0))
            serial = volumeSerial;
        return {uint64_t(serial),
                (uint64_t(info.nFileIndexHigh) << 32) | uint64_t(info.nFileIndexLow)};
    }

    std::wstring volumeOf(FileHandle handle)
    {
        wchar_t path[MAX_PATH + 1] = {};
        const DWORD n = GetFinalPathNameByHandleW(HANDLE(handle), path, MAX_PATH, VOLUME_NAME_GUID);
        if (n == 0 || n > MAX_PATH)
            return {};
        // \\?\Volume{...}\ and the rest: the volume's root is enough.
        std::wstring full(path, n);
        const size_t slash = full.find(L'\\', 4);
        return slash == std::wstring::npos ? full + L'\\' : full.substr(0, slash + 1);
    }

    FileHandle openDir(const std::wstring &path, bool refuseLinks, int &error)
    {
        HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (refuseLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = lastError();
            return kNoHandle;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            || (refuseLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
            CloseHandle(h);
            error = -ENOTDIR;
            return kNoHandle;
        }
        error = 0;
        return remember(h, path);
    }

    FileHandle remember(HANDLE h, const std::wstring &path)
    {
        const FileHandle handle = FileHandle(h);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths[handle] = path;
        return handle;
    }

    std::wstring pathOf(FileHandle handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_paths.find(handle);
        return it == m_paths.end() ? std::wstring() : it->second;
    }

    std::wstring childPath(FileHandle dir, const std::string &name)
    {
        if (!isPlainName(name))
            return {};
        const std::wstring base = pathOf(dir);
        return base.empty() ? base : base + widen(name);
    }

    std::mutex m_mutex;
    std::unordered_map<FileHandle, std::wstring> m_paths;
};

} // namespace

bool WipeFileOps::isVolumeFull(int code)
{
    return code == -ENOSPC;
}

bool WipeFileOps::isFileTooBig(int code)
{
    return code == -EFBIG;
}

std::string WipeFileOps::errorText(int code)
{
    return std::strerror(-code);
}

WipeFileOps &systemWipeFileOps()
{
    static Win32WipeFileOps ops;
    return ops;
}

} // namespace oblivo
