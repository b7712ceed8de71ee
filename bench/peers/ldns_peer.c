/* The ldns peer of the decoding benchmark. Linked into codec_bench, so both decoders run in one
   process over the same bytes, taking turns. */
#include "ldns_peer.h"

#include <ldns/ldns.h>
#include <stdlib.h>

static size_t records_of(const ldns_pkt* packet) {
  return ldns_pkt_ancount(packet) + ldns_pkt_nscount(packet) + ldns_pkt_arcount(packet);
}

size_t ldns_peer_parse_all(const uint8_t* const* messages, const size_t* lengths, size_t count) {
  size_t records = 0;
  for (size_t i = 0; i < count; ++i) {
    ldns_pkt* packet = NULL;
    if (ldns_wire2pkt(&packet, messages[i], lengths[i]) != LDNS_STATUS_OK) return 0;
    records += records_of(packet);
    ldns_pkt_free(packet);
  }
  return records;
}

void* ldns_peer_hold(const uint8_t* const* messages, const size_t* lengths, size_t count,
                     size_t* records) {
  ldns_pkt** held = calloc(count + 1, sizeof *held);
  *records = 0;
  if (held == NULL) return NULL;
  for (size_t i = 0; i < count; ++i) {
    if (ldns_wire2pkt(&held[i], messages[i], lengths[i]) != LDNS_STATUS_OK) break;
    *records += records_of(held[i]);
  }
  return held;
}

void ldns_peer_release(void* handle) {
  ldns_pkt** held = handle;
  if (held == NULL) return;
  for (size_t i = 0; held[i] != NULL; ++i) ldns_pkt_free(held[i]);
  free(held);
}
