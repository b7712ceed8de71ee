/* The names of the bulk benchmark and the address each one stands for, for the C and C++ rows
 * alike: nN.bulk.corvane.test has one A record, 198.18.H.L with H.L the number N in two bytes. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct bulk_names {
  char** names;
  size_t count;
};

/* One name a line; empty lines are skipped. 0, or -1 when the file cannot be read. */
int bulk_names_read(const char* path, struct bulk_names* names);
void bulk_names_free(struct bulk_names* names);

/* N for a name of the form nN.<anything> (case-insensitive n), or -1. */
long bulk_name_number(const char* name);
/* The address nN stands for, in host byte order. */
uint32_t bulk_expected(long number);

#ifdef __cplusplus
}
#endif
