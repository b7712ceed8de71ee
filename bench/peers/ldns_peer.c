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

/* One number read, and one text of `length` bytes made. */
static void number(struct peer_read* read, uint64_t value) {
  read->sum += value;
  ++read->fields;
}

static void text_made(struct peer_read* read, size_t length) {
  read->sum += length;
  read->text += length;
  ++read->fields;
}

/* The text of a field, made in one buffer that the pass reuses (ldns_rdf2str would allocate a
   new one for each). What is read is its length, a name's without the final dot, which Corvane's
   names do not carry, so that the three sides' sums agree. */
static void field_text(struct peer_read* read, ldns_buffer* text, const ldns_rdf* rdf) {
  ldns_buffer_clear(text);
  size_t length = 0;
  if (ldns_rdf2buffer_str(text, rdf) == LDNS_STATUS_OK) {
    length = ldns_buffer_position(text);
    if (ldns_rdf_get_type(rdf) == LDNS_RDF_TYPE_DNAME && length > 0 &&
        *ldns_buffer_at(text, length - 1) == '.') {
      --length;
    }
  }
  text_made(read, length);
}

/* One field of a record's data, read as its kind is read: names and addresses as text, numbers
   as numbers, strings copied out. */
static void read_rdf(struct peer_read* read, ldns_buffer* text, const ldns_rdf* rdf) {
  switch (ldns_rdf_get_type(rdf)) {
    case LDNS_RDF_TYPE_DNAME:
    case LDNS_RDF_TYPE_A:
    case LDNS_RDF_TYPE_AAAA:
      field_text(read, text, rdf);
      return;
    case LDNS_RDF_TYPE_INT8:
      number(read, ldns_rdf2native_int8(rdf));
      return;
    case LDNS_RDF_TYPE_INT16:
      number(read, ldns_rdf2native_int16(rdf));
      return;
    case LDNS_RDF_TYPE_INT32:
    case LDNS_RDF_TYPE_PERIOD:
      number(read, ldns_rdf2native_int32(rdf));
      return;
    case LDNS_RDF_TYPE_STR: {
      const size_t n = ldns_rdf_size(rdf) > 0 ? ldns_rdf_data(rdf)[0] : 0;
      ldns_buffer_clear(text);
      if (n + 1 <= ldns_rdf_size(rdf)) ldns_buffer_write(text, ldns_rdf_data(rdf) + 1, n);
      text_made(read, n);
      return;
    }
    default:
      /* The data as its bytes, copied out: one field. */
      ldns_buffer_clear(text);
      ldns_buffer_write(text, ldns_rdf_data(rdf), ldns_rdf_size(rdf));
      number(read, ldns_rdf_size(rdf));
      return;
  }
}

static void read_rr(struct peer_read* read, ldns_buffer* text, const ldns_rr* rr) {
  field_text(read, text, ldns_rr_owner(rr));
  number(read, ldns_rr_get_type(rr));
  number(read, ldns_rr_get_class(rr));
  number(read, ldns_rr_ttl(rr));
  for (size_t i = 0; i < ldns_rr_rd_count(rr); ++i) read_rdf(read, text, ldns_rr_rdf(rr, i));
}

/* The thirteen fields of the header. ldns keeps AD and CD but not the bit before them, so Z
   is read as the two it has, in the places Corvane's three-bit Z gives them. */
static void read_header(struct peer_read* read, const ldns_pkt* packet) {
  number(read, ldns_pkt_id(packet));
  number(read, ldns_pkt_qr(packet));
  number(read, ldns_pkt_get_opcode(packet));
  number(read, ldns_pkt_aa(packet));
  number(read, ldns_pkt_tc(packet));
  number(read, ldns_pkt_rd(packet));
  number(read, ldns_pkt_ra(packet));
  number(read, 2u * ldns_pkt_ad(packet) + ldns_pkt_cd(packet));
  number(read, ldns_pkt_get_rcode(packet));
  number(read, ldns_pkt_qdcount(packet));
  number(read, ldns_pkt_ancount(packet));
  number(read, ldns_pkt_nscount(packet));
  number(read, ldns_pkt_arcount(packet));
}

/* Every field of a parsed packet; returns the records read. */
static size_t read_packet(struct peer_read* read, ldns_buffer* text, const ldns_pkt* packet) {
  read_header(read, packet);
  const ldns_rr_list* question = ldns_pkt_question(packet);
  for (size_t i = 0; i < ldns_rr_list_rr_count(question); ++i) {
    const ldns_rr* q = ldns_rr_list_rr(question, i);
    field_text(read, text, ldns_rr_owner(q));
    number(read, ldns_rr_get_type(q));
    number(read, ldns_rr_get_class(q));
  }
  const ldns_rr_list* sections[] = {ldns_pkt_answer(packet), ldns_pkt_authority(packet),
                                    ldns_pkt_additional(packet)};
  size_t records = 0;
  for (size_t s = 0; s < sizeof sections / sizeof sections[0]; ++s) {
    for (size_t i = 0; i < ldns_rr_list_rr_count(sections[s]); ++i) {
      read_rr(read, text, ldns_rr_list_rr(sections[s], i));
      ++records;
    }
  }
  return records;
}

size_t ldns_peer_read_all(const uint8_t* const* messages, const size_t* lengths, size_t count,
                          struct peer_read* read) {
  ldns_buffer* text = ldns_buffer_new(LDNS_MAX_DOMAINLEN * 4 + 1);
  if (text == NULL) return 0;
  size_t records = 0;
  for (size_t i = 0; i < count; ++i) {
    ldns_pkt* packet = NULL;
    if (ldns_wire2pkt(&packet, messages[i], lengths[i]) != LDNS_STATUS_OK) {
      records = 0;
      break;
    }
    records += read_packet(read, text, packet);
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
