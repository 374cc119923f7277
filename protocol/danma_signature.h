#pragma once
// The device signature "eid" that the stream-status message carries.

// Writes the 32-character eid and a NUL into the caller's 256-byte field (zeroed first);
// nothing when deviceId is null. envFlag 1 mixes in the test login salt, any other value the
// production one. The hash key is read from the settings in plain form, so desKey is accepted
// but not needed; ct does not enter the result.
void danma_device_signature(const char* deviceId, char eid[256], const char* desKey, int ct,
                            int envFlag);
