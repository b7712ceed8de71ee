/* The libknot peer of the decoding benchmark. Linked into codec_bench, so it takes turns with
   Corvane over the same bytes in one process. The parse leaves nothing for later: knot_pkt_parse
   copies every record's data out of the message with its names decompressed. */
#include "knot_peer.h"

#include <arpa/inet.h>
#include <libknot/consts.h>
#include <libknot/descriptor.h>
#include <libknot/dname.h>
#include <libknot/errcode.h>
#include <libknot/packet/pkt.h>
#include <libknot/packet/wire.h>
#include <libknot/rrtype/rdname.h>
#include <libknot/rrtype/soa.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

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

/* The text of a name, made where a program would keep it. What is read is its length without
   the final dot, which Corvane's names do not carry, so that the three sides' sums agree. */
static void name_text(struct peer_read* read, const knot_dname_t* name, char* text, size_t size) {
  size_t length = 0;
  if (knot_dname_to_str(text, name, size) != NULL) {
    length = strlen(text);
    if (length > 0 && text[length - 1] == '.') --length;
  }
  text_made(read, length);
}

static void address_text(struct peer_read* read, int family, const uint8_t* bytes, char* text,
                         size_t size) {
  text_made(read, inet_ntop(family, bytes, text, (socklen_t)size) ? strlen(text) : 0);
}

/* A run of character-strings (HINFO, TXT), each copied out: a field each. */
static void copy_strings(struct peer_read* read, const uint8_t* data, size_t length, char* out) {
  for (size_t at = 0; at < length;) {
    const size_t n = data[at];
    if (at + 1 + n > length) break;
    memcpy(out, data + at + 1, n);
    out[n] = '\0';
    text_made(read, n);
    at += 1 + n;
  }
}

static void read_rdata(struct peer_read* read, uint16_t type, const knot_rdata_t* rdata, char* text,
                       size_t size) {
  switch (type) {
    case KNOT_RRTYPE_A:
      address_text(read, AF_INET, rdata->data, text, size);
      return;
    case KNOT_RRTYPE_AAAA:
      address_text(read, AF_INET6, rdata->data, text, size);
      return;
    case KNOT_RRTYPE_NS:
    case KNOT_RRTYPE_MD:
    case KNOT_RRTYPE_MF:
    case KNOT_RRTYPE_CNAME:
    case KNOT_RRTYPE_MB:
    case KNOT_RRTYPE_MG:
    case KNOT_RRTYPE_MR:
    case KNOT_RRTYPE_PTR:
      name_text(read, knot_ns_name(rdata), text, size);
      return;
    case KNOT_RRTYPE_MX:
      number(read, knot_wire_read_u16(rdata->data));
      name_text(read, knot_mx_name(rdata), text, size);
      return;
    case KNOT_RRTYPE_MINFO: {
      const knot_dname_t* first = rdata->data;
      name_text(read, first, text, size);
      name_text(read, first + knot_dname_size(first), text, size);
      return;
    }
    case KNOT_RRTYPE_SOA:
      name_text(read, knot_soa_primary(rdata), text, size);
      name_text(read, knot_soa_mailbox(rdata), text, size);
      number(read, knot_soa_serial(rdata));
      number(read, knot_soa_refresh(rdata));
      number(read, knot_soa_retry(rdata));
      number(read, knot_soa_expire(rdata));
      number(read, knot_soa_minimum(rdata));
      return;
    case KNOT_RRTYPE_HINFO:
    case KNOT_RRTYPE_TXT:
      copy_strings(read, rdata->data, rdata->len, text);
      return;
    default:
      /* The data as its bytes, copied out: one field. */
      memcpy(text, rdata->data, rdata->len < size ? rdata->len : size);
      number(read, rdata->len);
      return;
  }
}

/* The thirteen fields of the header; Z as the three bits after RA, as Corvane's header holds
   it. */
static void read_header(struct peer_read* read, const uint8_t* wire) {
  number(read, knot_wire_get_id(wire));
  number(read, knot_wire_get_qr(wire) != 0);
  number(read, knot_wire_get_opcode(wire));
  number(read, knot_wire_get_aa(wire) != 0);
  number(read, knot_wire_get_tc(wire) != 0);
  number(read, knot_wire_get_rd(wire) != 0);
  number(read, knot_wire_get_ra(wire) != 0);
  number(read, 4u * (knot_wire_get_z(wire) != 0) + 2u * (knot_wire_get_ad(wire) != 0) +
                   (knot_wire_get_cd(wire) != 0));
  number(read, knot_wire_get_rcode(wire));
  number(read, knot_wire_get_qdcount(wire));
  number(read, knot_wire_get_ancount(wire));
  number(read, knot_wire_get_nscount(wire));
  number(read, knot_wire_get_arcount(wire));
}

/* Every field of a parsed packet; returns the records read. */
static size_t read_packet(const knot_pkt_t* packet, struct peer_read* read) {
  knot_dname_txt_storage_t text;
  read_header(read, packet->wire);
  if (knot_pkt_qname(packet) != NULL) {
    name_text(read, knot_pkt_qname(packet), text, sizeof text);
    number(read, knot_pkt_qtype(packet));
    number(read, knot_pkt_qclass(packet));
  }
  size_t records = 0;
  for (int s = KNOT_ANSWER; s <= KNOT_ADDITIONAL; ++s) {
    const knot_pktsection_t* section = knot_pkt_section(packet, (knot_section_t)s);
    for (uint16_t i = 0; i < section->count; ++i) {
      const knot_rrset_t* rrset = knot_pkt_rr(section, i);
      const knot_rdata_t* rdata = rrset->rrs.rdata;
      /* Each record of the set is read as a record of its own, owner and all, as the other
         sides hold them (a parsed packet holds one record per set). */
      for (uint16_t r = 0; r < rrset->rrs.count; ++r) {
        name_text(read, rrset->owner, text, sizeof text);
        number(read, rrset->type);
        number(read, rrset->rclass);
        number(read, rrset->ttl);
        read_rdata(read, rrset->type, rdata, text, sizeof text);
        ++records;
        rdata = knot_rdataset_next((knot_rdata_t*)rdata);
      }
    }
  }
  return records;
}

/* The messages are never written: KNOT_PF_KEEPWIRE keeps the parse from stripping a TSIG
   record out of the wire, the only write it would make. */
static knot_pkt_t* parse(const uint8_t* message, size_t length) {
  knot_pkt_t* packet = knot_pkt_new((void*)message, (uint16_t)length, NULL);
  if (packet == NULL) return NULL;
  const int result = knot_pkt_parse(packet, KNOT_PF_KEEPWIRE);
  if (result != KNOT_EOK && result != KNOT_ETRAIL) {
    knot_pkt_free(packet);
    return NULL;
  }
  return packet;
}

size_t knot_peer_parse_all(const uint8_t* const* messages, const size_t* lengths, size_t count) {
  size_t records = 0;
  for (size_t i = 0; i < count; ++i) {
    knot_pkt_t* packet = parse(messages[i], lengths[i]);
    if (packet == NULL) return 0;
    records += packet->rrset_count;
    knot_pkt_free(packet);
  }
  return records;
}

size_t knot_peer_read_all(const uint8_t* const* messages, const size_t* lengths, size_t count,
                          struct peer_read* read) {
  size_t records = 0;
  for (size_t i = 0; i < count; ++i) {
    knot_pkt_t* packet = parse(messages[i], lengths[i]);
    if (packet == NULL) return 0;
    records += read_packet(packet, read);
    knot_pkt_free(packet);
  }
  return records;
}

void* knot_peer_hold(const uint8_t* const* messages, const size_t* lengths, size_t count,
                     size_t* records) {
  knot_pkt_t** held = calloc(count + 1, sizeof *held);
  *records = 0;
  if (held == NULL) return NULL;
  for (size_t i = 0; i < count; ++i) {
    knot_pkt_t* packet = knot_pkt_new(NULL, (uint16_t)lengths[i], NULL);
    if (packet == NULL) break;
    memcpy(packet->wire, messages[i], lengths[i]);
    packet->size = lengths[i];
    held[i] = packet;
    const int result = knot_pkt_parse(packet, KNOT_PF_KEEPWIRE);
    if (result != KNOT_EOK && result != KNOT_ETRAIL) break;
    *records += packet->rrset_count;
  }
  return held;
}

void knot_peer_release(void* handle) {
  knot_pkt_t** held = handle;
  if (held == NULL) return;
  for (size_t i = 0; held[i] != NULL; ++i) knot_pkt_free(held[i]);
  free(held);
}
