// What decoding answers costs: the corpus of realistic answers (bench/corpus/make_corpus.py)
// decoded into record objects and in simple mode through the public decoder, as a program calls
// it (corvane/resolver/message_decoder.h), beside ldns's full parse (ldns_wire2pkt), libknot's
// (knot_pkt_parse) and a minimal hand-written walk that visits every field, the floor; then the
// same decoders with every field of every record read, as a program that uses each record does
// (names and addresses as text, numbers, strings). The sides take turns inside one benchmark, so
// each ratio comes from one run under the same load. Each runs over two corpora, the second with
// AAAA glue. Also: heap allocations per record, memory per held record, and composing a query.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/resolver/message_decoder.h"
#include "every_field.h"
#include "peers/knot_peer.h"
#include "peers/ldns_peer.h"
#include "support/allocation_counter.h"

namespace {

using corvane::TextRef;
using Clock = std::chrono::steady_clock;

struct Corpus {
  std::vector<TextRef> messages;
  std::vector<const std::uint8_t*> bytes;  // the same messages, for the C peers
  std::vector<std::size_t> lengths;
  std::size_t records = 0;  // as the headers count them, which the peers decode
  // What DecodeMessage keeps with the default options: records of types without a class are
  // not. With every type decoded it keeps them all, as the peers do.
  std::size_t decoded = 0;
  // What one pass of each side's field walk reads (fields, bytes of text, checksum): the same
  // on every side, or the walks would not be doing the same work.
  peer_read corvane_read{}, ldns_read{}, knot_read{};
};

std::size_t RecordCount(std::string_view m) {
  auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(m[at]) << 8 |
                                    static_cast<unsigned char>(m[at + 1]));
  };
  return word(6) + word(8) + word(10);
}

Corpus LoadCorpus(const char* variable, const char* built) {
  const char* path = std::getenv(variable);
  std::ifstream in(path ? path : built, std::ios::binary);
  if (!in) throw std::runtime_error("codec_bench: the corpus cannot be read");
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Corpus c;
  for (std::size_t i = 0; i + 2 <= data.size();) {
    const std::size_t length =
        static_cast<unsigned char>(data[i]) << 8 | static_cast<unsigned char>(data[i + 1]);
    c.messages.push_back(std::make_shared<const std::string>(data.substr(i + 2, length)));
    c.records += RecordCount(*c.messages.back());
    i += 2 + length;
  }
  // Once, outside any timing: what Corvane keeps, and that each record's data is the class its
  // type says and a type the field walk reads, which the timed walk relies on. The three field
  // walks must read as many fields, make as many bytes of text and add up to the same sum, or
  // they do not do the same work.
  corvane::bench::FieldsRead read;
  for (const TextRef& m : c.messages) {
    c.bytes.push_back(reinterpret_cast<const std::uint8_t*>(m->data()));
    c.lengths.push_back(m->size());
    const corvane::DecodedMessage d = corvane::DecodeMessage(m);
    c.decoded += d.answer.size() + d.authority.size() + d.additional.size();
    corvane::bench::ReadEveryField(corvane::DecodeMessage(m, corvane::bench::kEveryType), read,
                                   true);
  }
  c.corvane_read = {read.sum, read.fields, read.text};
  if (read.records != c.records ||
      ldns_peer_read_all(c.bytes.data(), c.lengths.data(), c.messages.size(), &c.ldns_read) !=
          c.records ||
      knot_peer_read_all(c.bytes.data(), c.lengths.data(), c.messages.size(), &c.knot_read) !=
          c.records) {
    throw std::runtime_error("codec_bench: a side refused the corpus");
  }
  auto same = [](const peer_read& a, const peer_read& b) {
    return a.sum == b.sum && a.fields == b.fields && a.text == b.text;
  };
  if (!same(c.corvane_read, c.ldns_read) || !same(c.corvane_read, c.knot_read)) {
    std::fprintf(stderr,
                 "fields / text bytes / sum: corvane %llu / %llu / %llu, ldns %llu / %llu / %llu, "
                 "libknot %llu / %llu / %llu\n",
                 static_cast<unsigned long long>(c.corvane_read.fields),
                 static_cast<unsigned long long>(c.corvane_read.text),
                 static_cast<unsigned long long>(c.corvane_read.sum),
                 static_cast<unsigned long long>(c.ldns_read.fields),
                 static_cast<unsigned long long>(c.ldns_read.text),
                 static_cast<unsigned long long>(c.ldns_read.sum),
                 static_cast<unsigned long long>(c.knot_read.fields),
                 static_cast<unsigned long long>(c.knot_read.text),
                 static_cast<unsigned long long>(c.knot_read.sum));
    throw std::runtime_error("codec_bench: the field walks do not read the same fields");
  }
  return c;
}

// The corpus as generated, and the same one with AAAA glue beside most A glue records.
const Corpus& TheCorpus() {
  static const Corpus corpus = LoadCorpus("CORVANE_BENCH_CORPUS", CORVANE_BENCH_CORPUS);
  return corpus;
}

const Corpus& TheAaaaCorpus() {
  static const Corpus corpus = LoadCorpus("CORVANE_BENCH_CORPUS_AAAA", CORVANE_BENCH_CORPUS_AAAA);
  return corpus;
}

// ---- the floor: a walk that visits every field and copies every name's text, allocating nothing

class Walk {
 public:
  explicit Walk(std::string_view m) : m_(m) {}

  std::uint64_t Message() {
    std::uint64_t sum = Word(0) + Word(2);
    const std::size_t qd = Word(4), records = Word(6) + Word(8) + Word(10);
    pos_ = 12;
    for (std::size_t i = 0; i < qd; ++i) {
      sum += Name(pos_);
      sum += Word(pos_) + Word(pos_ + 2);
      pos_ += 4;
    }
    for (std::size_t i = 0; i < records; ++i) {
      sum += Name(pos_);
      const std::uint32_t type = Word(pos_), klass = Word(pos_ + 2);
      const std::uint32_t ttl = Word(pos_ + 4) << 16 | Word(pos_ + 6);
      const std::size_t length = Word(pos_ + 8);
      std::size_t at = pos_ + 10;
      sum += type + klass + ttl;
      switch (type) {
        case 1:
          sum += Word(at) << 16 | Word(at + 2);
          break;
        case 2:
        case 5:
        case 12:
          sum += Name(at);
          break;
        case 15:
          sum += Word(at);
          at += 2;
          sum += Name(at);
          break;
        case 6:
          sum += Name(at);
          sum += Name(at);
          for (int k = 0; k < 5; ++k, at += 4) sum += Word(at) << 16 | Word(at + 2);
          break;
        default:
          break;
      }
      pos_ += 10 + length;
    }
    return sum;
  }

 private:
  std::uint32_t Word(std::size_t at) const {
    if (at + 2 > m_.size()) throw std::runtime_error("walk: short message");
    return static_cast<std::uint32_t>(static_cast<unsigned char>(m_[at]) << 8 |
                                      static_cast<unsigned char>(m_[at + 1]));
  }

  // Decodes the name at `at` into a fixed buffer and moves `at` past its wire form.
  std::size_t Name(std::size_t& at) {
    std::size_t p = at, out = 0, hops = 0;
    bool jumped = false;
    for (;;) {
      if (p >= m_.size()) throw std::runtime_error("walk: bad name");
      const auto b = static_cast<unsigned char>(m_[p]);
      if ((b & 0xC0) != 0) {
        if (!jumped) at = p + 2;
        jumped = true;
        if (++hops > 64 || p + 1 >= m_.size()) throw std::runtime_error("walk: bad pointer");
        p = static_cast<std::size_t>(b & 0x3F) << 8 | static_cast<unsigned char>(m_[p + 1]);
        continue;
      }
      if (b == 0) break;
      if (p + 1 + b > m_.size() || out + b + 1 > sizeof text_) {
        throw std::runtime_error("walk: bad label");
      }
      if (out != 0) text_[out++] = '.';
      std::copy_n(m_.data() + p + 1, b, text_ + out);
      out += b;
      p += 1 + static_cast<std::size_t>(b);
    }
    if (!jumped) at = p + 1;
    benchmark::DoNotOptimize(text_);
    return out;
  }

  std::string_view m_;
  std::size_t pos_ = 0;
  char text_[1024];
};

std::uint64_t WalkAll(const Corpus& c) {
  std::uint64_t sum = 0;
  for (const TextRef& m : c.messages) sum += Walk(*m).Message();
  return sum;
}

// One pass of Corvane's decoder over the corpus; returns the records kept, in object mode, where
// `options` say how it decodes.
std::size_t DecodeAll(const Corpus& c, bool simple,
                      corvane::DecodeOptions options = corvane::bench::kEveryType) {
  std::size_t records = 0;
  for (const TextRef& m : c.messages) {
    if (simple) {
      std::string result = corvane::DecodeSimpleResult(m);
      benchmark::DoNotOptimize(result);
    } else {
      corvane::DecodedMessage result = corvane::DecodeMessage(m, options);
      benchmark::DoNotOptimize(result);
      records += result.answer.size() + result.authority.size() + result.additional.size();
    }
  }
  return records;
}

// One pass that decodes each message and reads every field of it; returns the records read.
std::size_t ReadAll(const Corpus& c) {
  corvane::bench::FieldsRead read;
  for (const TextRef& m : c.messages) {
    corvane::bench::ReadEveryField(corvane::DecodeMessage(m, corvane::bench::kEveryType), read);
  }
  benchmark::DoNotOptimize(read.sum);
  benchmark::DoNotOptimize(read.lengths);
  return read.records;
}

double NsPerRecord(Clock::duration d, std::size_t passes, std::size_t records) {
  return std::chrono::duration<double, std::nano>(d).count() /
         static_cast<double>(passes * records);
}

// One side of a comparison: a pass over the whole corpus, and the records it must decode, which
// its figure is per (each side is counted by what it decoded).
struct Side {
  const char* name;
  std::size_t records;
  std::function<std::size_t()> pass;  // returns the records it decoded
};

// Runs the sides one pass each in turn for as long as the benchmark runs, each round starting
// with the next side so that none always runs after the same one. Sets "<name>_ns", the
// nanoseconds per record of each, and returns them; empty when a side decoded other than its
// records (so a broken side cannot look fast).
std::vector<double> TakeTurns(benchmark::State& state, const std::vector<Side>& sides) {
  std::vector<Clock::duration> spent(sides.size());
  std::size_t round = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const Side& side = sides[(round + k) % sides.size()];
      const auto start = Clock::now();
      const std::size_t records = side.pass();
      spent[(round + k) % sides.size()] += Clock::now() - start;
      if (records != side.records) {
        state.SkipWithError((std::string(side.name) + " did not decode the corpus").c_str());
        return {};
      }
    }
    ++round;
  }
  std::vector<double> ns;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    ns.push_back(
        NsPerRecord(spent[i], static_cast<std::size_t>(state.iterations()), sides[i].records));
    state.counters[std::string(sides[i].name) + "_ns"] = ns.back();
  }
  return ns;
}

// Parsing alone: Corvane's two modes, ldns, libknot and the floor walk. Corvane's object mode
// decodes every type, so it keeps every record, as the peers do; it leaves names as places in
// the message until they are read, while ldns and libknot copy each record's data out with its
// names decompressed; BM_ReadEveryField compares complete work. Simple mode reads the answer
// section as NSLookup does.
void BM_DecodeCorpus(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  const std::vector<Side> sides = {
      {"objects", c.records, [&] { return DecodeAll(c, false); }},
      {"simple", c.decoded,
       [&] {
         DecodeAll(c, true);
         return c.decoded;
       }},
      {"ldns", c.records,
       [&] { return ldns_peer_parse_all(c.bytes.data(), c.lengths.data(), c.messages.size()); }},
      {"knot", c.records,
       [&] { return knot_peer_parse_all(c.bytes.data(), c.lengths.data(), c.messages.size()); }},
      {"walk", c.records,
       [&] {
         benchmark::DoNotOptimize(WalkAll(c));
         return c.records;
       }},
  };
  const std::vector<double> ns = TakeTurns(state, sides);
  if (ns.empty()) return;
  const double o = ns[0], s = ns[1], l = ns[2], k = ns[3], w = ns[4];
  state.counters["records"] = static_cast<double>(c.records);
  state.counters["objects_records"] = static_cast<double>(c.records);
  state.counters["objects_speed_vs_ldns"] = l / o;
  state.counters["objects_speed_vs_knot"] = k / o;
  state.counters["simple_speed_vs_ldns"] = l / s;
  state.counters["objects_over_walk"] = o / w;
}
BENCHMARK_CAPTURE(BM_DecodeCorpus, a_glue, &TheCorpus)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_DecodeCorpus, aaaa_glue, &TheAaaaCorpus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// Decoding with every field of every record read (names, addresses, numbers, strings), by
// Corvane through its typed accessors and by ldns and libknot through theirs, in turns. Every
// record is decoded on every side, and each side's walk reads the same fields and makes the
// same bytes of text (checked once when the corpus is loaded; the counts are reported).
void BM_ReadEveryField(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  const std::vector<Side> sides = {
      {"corvane", c.records, [&] { return ReadAll(c); }},
      {"ldns", c.records,
       [&] {
         peer_read read{};
         const std::size_t records =
             ldns_peer_read_all(c.bytes.data(), c.lengths.data(), c.messages.size(), &read);
         benchmark::DoNotOptimize(read);
         return records;
       }},
      {"knot", c.records,
       [&] {
         peer_read read{};
         const std::size_t records =
             knot_peer_read_all(c.bytes.data(), c.lengths.data(), c.messages.size(), &read);
         benchmark::DoNotOptimize(read);
         return records;
       }},
  };
  const std::vector<double> ns = TakeTurns(state, sides);
  if (ns.empty()) return;
  state.counters["records"] = static_cast<double>(c.records);
  state.counters["corvane_records"] = static_cast<double>(c.records);
  for (const auto& [side, read] :
       {std::pair{"corvane", &c.corvane_read}, std::pair{"ldns", &c.ldns_read},
        std::pair{"knot", &c.knot_read}}) {
    state.counters[std::string(side) + "_fields"] = static_cast<double>(read->fields);
    state.counters[std::string(side) + "_text_bytes"] = static_cast<double>(read->text);
  }
  state.counters["speed_vs_ldns"] = ns[1] / ns[0];
  state.counters["speed_vs_knot"] = ns[2] / ns[0];
}
BENCHMARK_CAPTURE(BM_ReadEveryField, a_glue, &TheCorpus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ReadEveryField, aaaa_glue, &TheAaaaCorpus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// Heap allocations of one pass over the corpus, per record, in each mode.
void BM_AllocationsPerRecord(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  std::uint64_t objects = 0, simple = 0;
  for (auto _ : state) {
    std::uint64_t before = corvane::test::AllocationCount();
    DecodeAll(c, false);
    std::uint64_t middle = corvane::test::AllocationCount();
    DecodeAll(c, true);
    objects += middle - before;
    simple += corvane::test::AllocationCount() - middle;
  }
  const auto records =
      static_cast<double>(c.records * static_cast<std::size_t>(state.iterations()));
  state.counters["objects_per_record"] = static_cast<double>(objects) / records;
  state.counters["simple_per_record"] = static_cast<double>(simple) / records;
}
BENCHMARK(BM_AllocationsPerRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes of heap in use per record while 10,000 decoded records are held, by Corvane (the decoded
// messages), by ldns and by libknot (their packets). The datagrams themselves are counted for
// Corvane, whose records share them, and for libknot, whose packets hold them; ldns keeps no copy.
void BM_MemoryPerHeldRecord(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  constexpr std::size_t kHeld = 10000;
  std::size_t count = 0, held = 0;
  while (held < kHeld && count < c.messages.size()) held += RecordCount(*c.messages[count++]);
  double corvane_bytes = 0, ldns_bytes = 0, knot_bytes = 0;
  // A C peer's packets, held and released through its hold and release functions.
  auto peer_bytes = [&](auto hold, auto release) {
    const std::size_t before = mallinfo2().uordblks;
    std::size_t records = 0;
    void* packets = hold(c.bytes.data(), c.lengths.data(), count, &records);
    const auto bytes = static_cast<double>(mallinfo2().uordblks - before);
    release(packets);
    return records == held ? bytes : -1.0;
  };
  for (auto _ : state) {
    {
      const std::size_t before = mallinfo2().uordblks;
      std::vector<corvane::DecodedMessage> results;
      results.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        // A copy of the datagram, as the resolver receives each into a buffer of its own.
        auto datagram = std::make_shared<const std::string>(*c.messages[i]);
        results.push_back(corvane::DecodeMessage(datagram));
      }
      corvane_bytes = static_cast<double>(mallinfo2().uordblks - before);
    }
    ldns_bytes = peer_bytes(ldns_peer_hold, ldns_peer_release);
    knot_bytes = peer_bytes(knot_peer_hold, knot_peer_release);
    if (ldns_bytes < 0 || knot_bytes < 0) {
      state.SkipWithError("a peer refused the corpus");
      break;
    }
  }
  state.counters["records"] = static_cast<double>(held);
  state.counters["corvane_bytes_per_record"] = corvane_bytes / static_cast<double>(held);
  state.counters["ldns_bytes_per_record"] = ldns_bytes / static_cast<double>(held);
  state.counters["knot_bytes_per_record"] = knot_bytes / static_cast<double>(held);
}
BENCHMARK(BM_MemoryPerHeldRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes of a query: the header's Raw followed by the question's Raw, composed into one
// buffer.
void BM_ComposeQuery(benchmark::State& state) {
  corvane::NS_MessageHeader header;
  header.ID(4660);
  header.RD(1);
  header.QDCOUNT(1);
  corvane::NS_Question question;
  question.QTYPE(1);
  question.QCLASS(1);
  question.QNAME("www.corvane.test");
  for (auto _ : state) {
    std::string wire;
    header.AppendRaw(wire);
    question.AppendRaw(wire);
    benchmark::DoNotOptimize(wire);
  }
}
BENCHMARK(BM_ComposeQuery);

}  // namespace

BENCHMARK_MAIN();
