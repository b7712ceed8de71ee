#ifndef CORVANE_BENCH_PEER_READ_H
#define CORVANE_BENCH_PEER_READ_H

/* What a field walk of the decoding benchmark read, added up, so that the walks of Corvane,
   ldns and libknot can be shown to do the same work: the fields read, the bytes of text they
   made (names, addresses, strings), and a checksum of the numbers and text lengths. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct peer_read {
  uint64_t sum;    /* every number read, and the length of every text made */
  uint64_t fields; /* every field read: header, question, record and record-data fields */
  uint64_t text;   /* bytes of text made: names (without a final dot), addresses, strings */
};

#ifdef __cplusplus
}
#endif

#endif
