// The AV1 decoder linked into libheif by this build: none on Linux, where the system's libheif
// brings the decoders it was built with.
#include "image/heif.h"

namespace image {

std::vector<LibraryVersion> HeifAv1LibraryVersions() {
    return {};
}

}  // namespace image
