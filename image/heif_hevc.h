// The HEVC decoder that libheif uses for HEIC pictures: libde265 with the picture planes in our
// hands, grey before it writes into them, and what it reports about damaged data handed to the
// HEIF reader (heif.cpp) of the thread that asked libheif to decode.
#pragma once

namespace image {

// What the decoder noticed while libheif decoded one picture on this thread.
struct HevcFindings {
    // libde265 reported an error or a warning, slices were missing or cut, or a coded picture came
    // out smaller than the least size: parts of the picture are grey.
    bool damaged = false;
    // Each coded picture (a grid's tile) is made at least this large, the rest grey; libheif
    // places a grid's tiles by their declared size and would leave a gap where one comes out
    // smaller. 0: no least size.
    int leastWidth = 0;
    int leastHeight = 0;
    // A coded picture of which nothing could be decoded comes out grey at the least size, as a
    // grid's lost tile, rather than fail the whole picture.
    bool greyWhenLost = false;
};

// Makes `findings` the ones the decoder reports to on this thread while the scope lives. libheif
// must then decode on this thread alone (heif_context_set_max_decoding_threads(context, 0)); a
// decoder that finds no findings to report to fails on damage rather than hide it.
class HevcFindingsScope {
  public:
    explicit HevcFindingsScope(HevcFindings& findings);
    ~HevcFindingsScope();
    HevcFindingsScope(const HevcFindingsScope&) = delete;
    HevcFindingsScope& operator=(const HevcFindingsScope&) = delete;

  private:
    HevcFindings* previous_;
};

// Registers the decoder with libheif, ahead of libheif's own libde265 decoder. Called once, after
// heif_init and before any picture is decoded; false when libheif refuses it.
bool RegisterHevcDecoder();

}  // namespace image
