#ifndef CORVANE_BENCH_LDNS_PEER_H
#define CORVANE_BENCH_LDNS_PEER_H

/* The ldns side of the decoding benchmark: ldns_wire2pkt, the full parse a C program would use,
   over the same corpus that Corvane decodes. */

#include <stddef.h>
#include <stdint.h>

#include "peer_read.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parses every message and frees it again; returns the number of records parsed (0 when a
   message fails, so a broken peer cannot look fast). */
size_t ldns_peer_parse_all(const uint8_t* const* messages, const size_t* lengths, size_t count);

/* Parses every message and reads every field of it, as a program that uses each record would:
   the header's fields, the question, and of each record its owner as text, its type, class and
   TTL, and each field of its data (names as text, addresses as text, numbers, strings copied).
   Returns the records read (0 when a message fails) and adds what was read up in *read. */
size_t ldns_peer_read_all(const uint8_t* const* messages, const size_t* lengths, size_t count,
                          struct peer_read* read);

/* Parses the messages and keeps them, for measuring what held records cost; returns a handle
   for ldns_peer_release and stores the number of records held. */
void* ldns_peer_hold(const uint8_t* const* messages, const size_t* lengths, size_t count,
                     size_t* records);
void ldns_peer_release(void* held);

#ifdef __cplusplus
}
#endif

#endif
