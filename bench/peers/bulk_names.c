/*
 * Loads names from a file into heap memory owned by the struct, reads the number out of a name and
 * turns that number into the expected address.
 */
#include "bulk_names.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int bulk_names_read(const char* path, struct bulk_names* names) {
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  size_t room = 0;
  names->names = NULL;
  names->count = 0;
  char line[1024];
  while (fgets(line, sizeof line, file)) {
    size_t length = strcspn(line, "\r\n");
    line[length] = '\0';
    if (length == 0) continue;
    if (names->count == room) {
      room = room ? room * 2 : 1024;
      /* A separate pointer keeps the old array reachable if realloc fails. */
      char** grown = realloc(names->names, room * sizeof *grown);
      if (!grown) break;
      names->names = grown;
    }
    names->names[names->count] = malloc(length + 1);
    if (!names->names[names->count]) break;
    memcpy(names->names[names->count++], line, length + 1);
  }
  /* Read before fclose, after which the stream is invalid. */
  const int failed = ferror(file);
  fclose(file);
  return failed ? -1 : 0;
}

void bulk_names_free(struct bulk_names* names) {
  for (size_t i = 0; i < names->count; ++i) free(names->names[i]);
  free(names->names);
  names->names = NULL;
  names->count = 0;
}

long bulk_name_number(const char* name) {
  if (name[0] != 'n' && name[0] != 'N') return -1;
  /* strtol would also accept a sign or leading spaces, so a digit is required first. */
  if (!isdigit((unsigned char)name[1])) return -1;
  char* end = NULL;
  long number = strtol(name + 1, &end, 10);
  return (*end == '.' || *end == '\0') && number >= 0 && number <= 0xFFFF ? number : -1;
}

/* 258 is 0x0102, which gives 198.18.1.2. */
uint32_t bulk_expected(long number) { return (198u << 24) | (18u << 16) | (uint32_t)number; }
