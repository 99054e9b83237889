// moravin-heif-decode: decodes the HEIF picture open on its standard input and answers the
// program on its standard output (heif_decoder_messages.h). The program starts one for each
// HEIF picture, so that what libheif does to a damaged file stays in here.

#include <sys/prctl.h>

#include <csignal>

#include "imaging/heif_decoder_messages.h"

int main() {
    // Never outlives the program waiting for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return moravin::ServeHeifDecode(0, 1);
}
