/*
 * Binds the format names ZIP, MSCAB and ARJ to the directory readers that list them.
 */
#include "core/directory_readers.h"
#include "readers/directory_readers.h"

namespace skiffrail {

void RegisterStandardReaders() {
    RegisterDirectoryReader("ZIP", ReadZipDirectory);
    RegisterDirectoryReader("MSCAB", ReadCabDirectory);
    RegisterDirectoryReader("ARJ", ReadArjDirectory);
}

}  // namespace skiffrail
