// The AV1 decoder linked into libheif by the Windows build: dav1d, as it says.
#include <dav1d/dav1d.h>

#include "image/heif.h"

namespace image {

std::vector<LibraryVersion> HeifAv1LibraryVersions() {
    return {{"dav1d", dav1d_version()}};
}

}  // namespace image
