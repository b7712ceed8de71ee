/* The c-ares peer of the bulk benchmark: every name of a list asked for its A records through
 * one c-ares channel on one thread, a window of queries in flight, each answer's addresses read
 * by ares_parse_a_reply and checked against the address the name stands for. Prints one JSON
 * object with the same fields as bulk_bench, so the rows line up.
 *
 *   cares_peer --server 127.0.0.1 --port PORT --names FILE [--window 100] [--tries 3]
 *              [--timeout-ms 1000] [--edns 1232]
 *
 * The retry policy is the bulk resolver's: `tries` sends per question, the first waiting
 * `timeout-ms`, each next one twice as long (c-ares doubles per round over its one server).
 */
/* poll, clock_gettime and the fd_set that ares.h names, in strict C modes too. */
#define _POSIX_C_SOURCE 200809L

#include <sys/select.h>

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

#include "bulk_names.h"

struct run {
  ares_channel channel;
  struct bulk_names names;
  size_t next;     /* the next name to ask */
  size_t finished; /* names whose query has ended, answered or not */
  size_t answered, unanswered, wrong;
  size_t retries; /* sends after a question's first, one per time-out */
};

static void ask_next(struct run* run);

static void on_answer(void* arg, int status, int timeouts, unsigned char* answer, int length) {
  struct run* run = arg;
  /* The callback's argument is the run; the name's number comes back in the answer. */
  run->finished++;
  run->retries += (size_t)timeouts;
  if (status != ARES_SUCCESS) {
    run->unanswered++;
  } else {
    struct hostent* host = NULL;
    struct ares_addrttl addresses[8];
    int count = 8;
    if (ares_parse_a_reply(answer, length, &host, addresses, &count) != ARES_SUCCESS || !host) {
      run->wrong++;
    } else {
      long number = bulk_name_number(host->h_name);
      if (count != 1 || number < 0 || ntohl(addresses[0].ipaddr.s_addr) != bulk_expected(number)) {
        run->wrong++;
      } else {
        run->answered++;
      }
      ares_free_hostent(host);
    }
  }
  if (status != ARES_EDESTRUCTION) ask_next(run);
}

static void ask_next(struct run* run) {
  if (run->next >= run->names.count) return;
  const char* name = run->names.names[run->next++];
  ares_query(run->channel, name, 1 /* IN */, 1 /* A */, on_answer, run);
}

/* The process's CPU time so far; `system` gets the part of it spent in the kernel. */
static double cpu_seconds(double* system) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  *system = (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 + *system;
}

static double wall_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Lets c-ares read what has arrived, send what it must and run its time-outs, waiting in poll
 * for the next of these. */
static void pump(ares_channel channel) {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  struct pollfd fds[ARES_GETSOCK_MAXNUM];
  int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
  nfds_t n = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    if (!events) continue;
    fds[n].fd = sockets[i];
    fds[n].events = events;
    fds[n].revents = 0;
    ++n;
  }
  struct timeval longest = {1, 0}, left;
  struct timeval* wait = ares_timeout(channel, &longest, &left);
  int ms = (int)(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
  int ready = poll(fds, n, ms);
  if (ready <= 0) {
    ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); /* time-outs only */
    return;
  }
  for (nfds_t i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    ares_socket_t readable =
        (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ? fds[i].fd : ARES_SOCKET_BAD;
    ares_socket_t writable = (fds[i].revents & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD;
    ares_process_fd(channel, readable, writable);
  }
}

static int usage(void) {
  fprintf(stderr,
          "usage: cares_peer --server ADDRESS --port PORT --names FILE [--window N] [--tries N]"
          " [--timeout-ms MS] [--edns SIZE]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char* server = NULL;
  const char* names_file = NULL;
  long port = 0, window = 100, tries = 3, timeout_ms = 1000, edns = 1232;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--server"))
      server = argv[i + 1];
    else if (!strcmp(argv[i], "--names"))
      names_file = argv[i + 1];
    else if (!strcmp(argv[i], "--port"))
      port = strtol(argv[i + 1], NULL, 10);
    else if (!strcmp(argv[i], "--window"))
      window = strtol(argv[i + 1], NULL, 10);
    else if (!strcmp(argv[i], "--tries"))
      tries = strtol(argv[i + 1], NULL, 10);
    else if (!strcmp(argv[i], "--timeout-ms"))
      timeout_ms = strtol(argv[i + 1], NULL, 10);
    else if (!strcmp(argv[i], "--edns"))
      edns = strtol(argv[i + 1], NULL, 10);
    else
      return usage();
  }
  if (argc % 2 == 0 || !server || !names_file || port < 1 || port > 65535 || window < 1 ||
      tries < 1 || timeout_ms < 1 || edns < 0 || edns > 65535) {
    return usage();
  }

  struct run run;
  memset(&run, 0, sizeof run);
  if (bulk_names_read(names_file, &run.names) != 0) {
    fprintf(stderr, "cares_peer: cannot read %s\n", names_file);
    return 1;
  }
  struct in_addr address;
  if (inet_pton(AF_INET, server, &address) != 1) {
    fprintf(stderr, "cares_peer: %s is not an IPv4 address\n", server);
    return 2;
  }

  if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) return 1;
  /* The server comes from the options, never from the system's resolver configuration. */
  struct ares_options options;
  memset(&options, 0, sizeof options);
  options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_STAYOPEN | (edns ? ARES_FLAG_EDNS : 0);
  options.servers = &address;
  options.nservers = 1;
  options.udp_port = (unsigned short)port;
  options.tcp_port = (unsigned short)port;
  options.tries = (int)tries;
  options.timeout = (int)timeout_ms;
  options.ednspsz = (int)edns;
  options.ndomains = 0;
  options.lookups = (char*)"b";
  int mask = ARES_OPT_FLAGS | ARES_OPT_SERVERS | ARES_OPT_UDP_PORT | ARES_OPT_TCP_PORT |
             ARES_OPT_TRIES | ARES_OPT_TIMEOUTMS | ARES_OPT_DOMAINS | ARES_OPT_LOOKUPS |
             (edns ? ARES_OPT_EDNSPSZ : 0);
  if (ares_init_options(&run.channel, &options, mask) != ARES_SUCCESS) {
    fprintf(stderr, "cares_peer: ares_init_options failed\n");
    return 1;
  }

  double system_before, system_after;
  const double cpu_before = cpu_seconds(&system_before), wall_before = wall_seconds();
  for (long i = 0; i < window; ++i) ask_next(&run);
  while (run.finished < run.names.count) pump(run.channel);
  const double cpu = cpu_seconds(&system_after) - cpu_before, wall = wall_seconds() - wall_before;

  printf(
      "{\"row\": \"c-ares %s, %ld in flight, one thread\", \"names\": %zu, \"answered\": %zu,"
      " \"unanswered\": %zu, \"wrong\": %zu, \"retries\": %zu, \"window\": %ld,"
      " \"wall_s\": %.6f, \"cpu_s\": %.6f, \"system_s\": %.6f}\n",
      ares_version(NULL), window, run.names.count, run.answered, run.unanswered, run.wrong,
      run.retries, window, wall, cpu, system_after - system_before);
  ares_destroy(run.channel);
  ares_library_cleanup();
  bulk_names_free(&run.names);
  return run.answered == run.names.count ? 0 : 3;
}
