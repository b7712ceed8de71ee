/* CORVANE_EXPORT marks what libcorvane.so exports. The library is built with hidden visibility,
 * so a class, a free function or an explicit template instantiation that a public header declares
 * is reachable from a program only when it carries this mark; everything else stays inside the
 * library. Plain C as well, for the C entry points. */
#ifndef CORVANE_AUTOMATION_EXPORT_H
#define CORVANE_AUTOMATION_EXPORT_H

#define CORVANE_EXPORT __attribute__((visibility("default")))

#endif /* CORVANE_AUTOMATION_EXPORT_H */
