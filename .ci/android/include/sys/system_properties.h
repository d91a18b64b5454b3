/* The one bionic declaration the library needs that Debian's Android headers
 * lack, as bionic's <sys/system_properties.h> has it; used only by the
 * Android-triple compile check in .ci/android.sh. */
#ifndef ZWMOT_CI_SYS_SYSTEM_PROPERTIES_H
#define ZWMOT_CI_SYS_SYSTEM_PROPERTIES_H

#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif
int __system_property_get(const char* name, char* value);
#ifdef __cplusplus
}
#endif

#endif
