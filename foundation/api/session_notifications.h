#pragma once
// Notifications of the session store.

// Posted on the writing thread after a signed-in user was set (a sign-in or a refresh of it).
inline constexpr const char* kZVSessionUserDidChangeNotification = "ZVSessionUserDidChangeNotification";
