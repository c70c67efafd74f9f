/*
 * Maps format tags to reader functions in one process-wide table, with a mutex held for each
 * access.
 */
#include "core/directory_readers.h"

#include <map>
#include <mutex>

namespace skiffrail {

namespace {

std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, DirectoryReader>& Table() {
    // Built on first use, so registering works even during static initialization.
    static std::map<std::string, DirectoryReader> table;
    return table;
}

}  // namespace

void RegisterDirectoryReader(const std::string& format, DirectoryReader reader) {
    std::lock_guard<std::mutex> lock(TableMutex());
    // A second registration of a format replaces the first.
    Table()[format] = reader;
}

void UnregisterDirectoryReader(const std::string& format) {
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().erase(format);
}

void RunDirectoryReader(const std::string& format) {
    DirectoryReader reader = nullptr;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = Table().find(format);
        if (it != Table().end()) reader = it->second;
    }
    // Called after the lock is released, so a reader may use this table itself without deadlock.
    if (reader) reader();
}

}  // namespace skiffrail
