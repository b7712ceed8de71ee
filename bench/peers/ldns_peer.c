/* The ldns peer of the decoding benchmark. Linked into codec_bench, so both decoders run in one
   process over the same bytes, taking turns. */
#include "ldns_peer.h"

#include <ldns/ldns.h>
#include <stdlib.h>
#include <string.h>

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

/* The text of a field, made in one buffer that the pass reuses (ldns_rdf2str would allocate a
   new one for each). What is read is its length, a name's without the final dot, which Corvane's
   names do not carry, so that the three sides' sums agree. */
static uint64_t field_text(ldns_buffer* text, const ldns_rdf* rdf) {
  ldns_buffer_clear(text);
  if (ldns_rdf2buffer_str(text, rdf) != LDNS_STATUS_OK) return 0;
  const size_t length = ldns_buffer_position(text);
  const int dotted = ldns_rdf_get_type(rdf) == LDNS_RDF_TYPE_DNAME && length > 0 &&
                     *ldns_buffer_at(text, length - 1) == '.';
  return dotted ? length - 1 : length;
}

/* One field of a record's data, read as its kind is read: names and addresses as text, numbers
   as numbers, strings copied out. */
static uint64_t read_rdf(ldns_buffer* text, const ldns_rdf* rdf) {
  switch (ldns_rdf_get_type(rdf)) {
    case LDNS_RDF_TYPE_DNAME:
    case LDNS_RDF_TYPE_A:
    case LDNS_RDF_TYPE_AAAA:
      return field_text(text, rdf);
    case LDNS_RDF_TYPE_INT8:
      return ldns_rdf2native_int8(rdf);
    case LDNS_RDF_TYPE_INT16:
      return ldns_rdf2native_int16(rdf);
    case LDNS_RDF_TYPE_INT32:
    case LDNS_RDF_TYPE_PERIOD:
      return ldns_rdf2native_int32(rdf);
    case LDNS_RDF_TYPE_STR: {
      const size_t n = ldns_rdf_size(rdf) > 0 ? ldns_rdf_data(rdf)[0] : 0;
      ldns_buffer_clear(text);
      if (n + 1 <= ldns_rdf_size(rdf)) ldns_buffer_write(text, ldns_rdf_data(rdf) + 1, n);
      return n;
    }
    default:
      ldns_buffer_clear(text);
      ldns_buffer_write(text, ldns_rdf_data(rdf), ldns_rdf_size(rdf));
      return ldns_rdf_size(rdf);
  }
}

static uint64_t read_rr(ldns_buffer* text, const ldns_rr* rr) {
  uint64_t sum = field_text(text, ldns_rr_owner(rr)) + ldns_rr_get_type(rr) +
                 ldns_rr_get_class(rr) + ldns_rr_ttl(rr);
  for (size_t i = 0; i < ldns_rr_rd_count(rr); ++i) sum += read_rdf(text, ldns_rr_rdf(rr, i));
  return sum;
}

static uint64_t read_header(const ldns_pkt* packet) {
  return (uint64_t)ldns_pkt_id(packet) + ldns_pkt_qr(packet) + ldns_pkt_get_opcode(packet) +
         ldns_pkt_aa(packet) + ldns_pkt_tc(packet) + ldns_pkt_rd(packet) + ldns_pkt_ra(packet) +
         ldns_pkt_ad(packet) + ldns_pkt_cd(packet) + ldns_pkt_get_rcode(packet) +
         ldns_pkt_qdcount(packet) + ldns_pkt_ancount(packet) + ldns_pkt_nscount(packet) +
         ldns_pkt_arcount(packet);
}

/* Every field of a parsed packet; returns the records read. */
static size_t read_packet(ldns_buffer* text, const ldns_pkt* packet, uint64_t* sum) {
  *sum += read_header(packet);
  const ldns_rr_list* question = ldns_pkt_question(packet);
  for (size_t i = 0; i < ldns_rr_list_rr_count(question); ++i) {
    const ldns_rr* q = ldns_rr_list_rr(question, i);
    *sum += field_text(text, ldns_rr_owner(q)) + ldns_rr_get_type(q) + ldns_rr_get_class(q);
  }
  const ldns_rr_list* sections[] = {ldns_pkt_answer(packet), ldns_pkt_authority(packet),
                                    ldns_pkt_additional(packet)};
  size_t records = 0;
  for (size_t s = 0; s < sizeof sections / sizeof sections[0]; ++s) {
    for (size_t i = 0; i < ldns_rr_list_rr_count(sections[s]); ++i) {
      *sum += read_rr(text, ldns_rr_list_rr(sections[s], i));
      ++records;
    }
  }
  return records;
}

size_t ldns_peer_read_all(const uint8_t* const* messages, const size_t* lengths, size_t count,
                          uint64_t* sum) {
  ldns_buffer* text = ldns_buffer_new(LDNS_MAX_DOMAINLEN * 4 + 1);
  if (text == NULL) return 0;
  size_t records = 0;
  for (size_t i = 0; i < count; ++i) {
    ldns_pkt* packet = NULL;
    if (ldns_wire2pkt(&packet, messages[i], lengths[i]) != LDNS_STATUS_OK) {
      records = 0;
      break;
    }
    records += read_packet(text, packet, sum);
    ldns_pkt_free(packet);
  }
  ldns_buffer_free(text);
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
