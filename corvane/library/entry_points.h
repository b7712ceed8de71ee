/* The four entry points of Corvane's in-process object server, with C linkage, exported from
 * libcorvane.so. A host that loads the library by name (dlopen) finds them with dlsym and needs
 * nothing but this header (and the export mark it includes, plain C as well).
 *
 * Results are 32-bit status codes in the familiar HRESULT layout: zero or positive is success,
 * negative is failure.
 *
 *   corvane_result DllRegisterServer(void);
 *     Registers the four creatable classes (Corvane.NSLookup, Corvane.WhoIs, Corvane.Telnet,
 *     Corvane.NS_RDATA_HINFO) with the library's in-process registry, so that creation by name
 *     finds them. Nothing is written to files or elsewhere. The library starts registered;
 *     registering again changes nothing. Returns CORVANE_S_OK.
 *
 *   corvane_result DllUnregisterServer(void);
 *     Takes the four classes off the in-process registry: creation by name refuses them until
 *     DllRegisterServer. Objects already created, class factories and creation by class
 *     identifier are not affected. Returns CORVANE_S_OK.
 *
 *   corvane_result DllGetClassObject(const char* class_id, const char* interface_id,
 *                                    void** factory);
 *     Hands out a class factory for the class with this identifier (text form of the UUID,
 *     letter case ignored, braces allowed; CORVANE_CLSID_* below). interface_id must be
 *     CORVANE_IID_CLASS_FACTORY or CORVANE_IID_UNKNOWN (NULL counts as the class factory).
 *     On success *factory holds a corvane_class_factory* with one reference, which the caller
 *     releases. Returns CORVANE_S_OK; CORVANE_E_POINTER when factory is NULL;
 *     CORVANE_E_INVALIDARG when class_id is NULL; CORVANE_CLASS_E_CLASSNOTAVAILABLE when no
 *     creatable class has that identifier; CORVANE_E_NOINTERFACE for another interface. On
 *     failure *factory is NULL.
 *
 *   corvane_result DllCanUnloadNow(void);
 *     CORVANE_S_OK when no object created through a class factory is alive, no class factory is
 *     held and no LockServer lock is taken; CORVANE_S_FALSE otherwise.
 *
 * A class factory's CreateInstance creates one object of its class on the calling thread; the
 * object belongs to that thread, as every Corvane object does. Its handle may be released on any
 * thread. A client object (NSLookup, WhoIs, Telnet) whose last Release comes from another thread
 * is destroyed on its own thread, inside that thread's next PumpEvents() or when the thread ends
 * (at once, if it has ended already); until then it still counts for DllCanUnloadNow. */
#ifndef CORVANE_LIBRARY_ENTRY_POINTS_H
#define CORVANE_LIBRARY_ENTRY_POINTS_H

#include <stdint.h>

#include "corvane/automation/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t corvane_result;

#define CORVANE_S_OK ((corvane_result)0)
#define CORVANE_S_FALSE ((corvane_result)1)
#define CORVANE_E_NOINTERFACE ((corvane_result)0x80004002)
#define CORVANE_E_POINTER ((corvane_result)0x80004003)
#define CORVANE_E_FAIL ((corvane_result)0x80004005)
#define CORVANE_E_OUTOFMEMORY ((corvane_result)0x8007000E)
#define CORVANE_E_INVALIDARG ((corvane_result)0x80070057)
#define CORVANE_CLASS_E_NOAGGREGATION ((corvane_result)0x80040110)
#define CORVANE_CLASS_E_CLASSNOTAVAILABLE ((corvane_result)0x80040111)

/* The well-known identifiers of the base interface and the class-factory interface. */
#define CORVANE_IID_UNKNOWN "00000000-0000-0000-C000-000000000046"
#define CORVANE_IID_CLASS_FACTORY "00000001-0000-0000-C000-000000000046"

/* The class identifiers of the creatable classes (fixed; never changed once released). */
#define CORVANE_CLSID_NSLOOKUP "3f0c2a61-8d4e-4b7a-9c15-5a1e00000201"
#define CORVANE_CLSID_WHOIS "3f0c2a61-8d4e-4b7a-9c15-5a1e00000301"
#define CORVANE_CLSID_TELNET "3f0c2a61-8d4e-4b7a-9c15-5a1e00000401"
#define CORVANE_CLSID_NS_RDATA_HINFO "3f0c2a61-8d4e-4b7a-9c15-5a1e00000109"

/* An object created by a class factory. AddRef and Release return the new reference count; the
 * last Release destroys the handle and drops its reference to the object. ClassId and ClassName
 * return text owned by the library, valid for as long as it stays loaded. */
typedef struct corvane_object corvane_object;
typedef struct corvane_object_vtbl {
  uint32_t (*AddRef)(corvane_object* self);
  uint32_t (*Release)(corvane_object* self);
  const char* (*ClassId)(const corvane_object* self);
  const char* (*ClassName)(const corvane_object* self);
} corvane_object_vtbl;
struct corvane_object {
  const corvane_object_vtbl* vtbl;
};

/* A class factory. CreateInstance: outer must be NULL (CORVANE_CLASS_E_NOAGGREGATION
 * otherwise); interface_id is the class's interface identifier, CORVANE_IID_UNKNOWN or NULL
 * (CORVANE_E_NOINTERFACE otherwise); *object receives a new object with one reference
 * (CORVANE_E_POINTER when object is NULL; CORVANE_E_FAIL when the object cannot be created,
 * for instance a resolver whose local port is taken). LockServer(1) keeps DllCanUnloadNow at
 * CORVANE_S_FALSE until a matching LockServer(0). */
typedef struct corvane_class_factory corvane_class_factory;
typedef struct corvane_class_factory_vtbl {
  uint32_t (*AddRef)(corvane_class_factory* self);
  uint32_t (*Release)(corvane_class_factory* self);
  corvane_result (*CreateInstance)(corvane_class_factory* self, void* outer,
                                   const char* interface_id, corvane_object** object);
  corvane_result (*LockServer)(corvane_class_factory* self, int lock);
} corvane_class_factory_vtbl;
struct corvane_class_factory {
  const corvane_class_factory_vtbl* vtbl;
};

CORVANE_EXPORT corvane_result DllRegisterServer(void);
CORVANE_EXPORT corvane_result DllUnregisterServer(void);
CORVANE_EXPORT corvane_result DllGetClassObject(const char* class_id, const char* interface_id,
                                                void** factory);
CORVANE_EXPORT corvane_result DllCanUnloadNow(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_LIBRARY_ENTRY_POINTS_H */
