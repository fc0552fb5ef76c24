// The records and entry points that the host editor and a filter plug-in
// share. On a 32-bit build every byte offset is the host's own; a 64-bit
// build keeps the same fields in the same order with pointer-sized words.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define FRAME_CDECL __cdecl
#define FRAME_STDCALL __stdcall
#else
#define FRAME_CDECL
#define FRAME_STDCALL
#endif

#if defined(_WIN32)
#define FRAME_EXPORT __declspec(dllexport)
#else
#define FRAME_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// One pixel of the host's working image: three signed 16-bit samples.
struct PixelYC {
    int16_t y;
    int16_t cb;
    int16_t cr;
};

struct FilterInstance;
struct FrameInfo;

// A pixel worker: run once on every host thread by ExecMultiThread.
typedef void(FRAME_CDECL* WorkerFn)(int thread_index, int thread_count, void* param1, void* param2);

typedef int(FRAME_CDECL* ProcessFrameFn)(FilterInstance* instance, FrameInfo* frame);
typedef int(FRAME_CDECL* OnSettingsChangedFn)(FilterInstance* instance, void* edit_handle);
typedef int(FRAME_CDECL* OnHostMessageFn)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                          void* edit_handle, FilterInstance* instance);
typedef int(FRAME_CDECL* IsFilterActiveFn)(FilterInstance* instance);
typedef int(FRAME_CDECL* ExecMultiThreadFn)(WorkerFn worker, void* param1, void* param2);

// Flag bits of FilterDescriptor::flag.
enum : uint32_t {
    kFlagHasInformation = 0x40000,
    kFlagRadioChecks = 0x400000,
};

// Host messages delivered through OnHostMessage.
enum : uint32_t {
    HostMsgExit = 0x468,
    HostMsgActiveChanged = 0x46D,
};

// The plug-in's static descriptor: 35 words.
struct FilterDescriptor {
    uint32_t flag;                            // word 0
    int32_t reserved_1_2[2];                  // words 1-2
    const char* name;                         // word 3
    int32_t track_count;                      // word 4
    const char* const* track_labels;          // word 5
    const int32_t* track_defaults;            // word 6
    const int32_t* track_minima;              // word 7
    const int32_t* track_maxima;              // word 8
    int32_t check_count;                      // word 9
    const char* const* check_labels;          // word 10
    const int32_t* check_defaults;            // word 11
    ProcessFrameFn process_frame;             // word 12
    void* reserved_13_14[2];                  // words 13-14
    OnSettingsChangedFn on_settings_changed;  // word 15
    OnHostMessageFn on_host_message;          // word 16
    void* reserved_17_20[4];                  // words 17-20
    const char* information;                  // word 21
    void* reserved_22_34[13];                 // words 22-34
};

// The host's service table; only two entries are used by the plug-ins.
struct HostServices {
    void* reserved_0_24[25];            // 0x00
    IsFilterActiveFn IsFilterActive;    // 0x64
    void* reserved_26_50[25];           // 0x68
    ExecMultiThreadFn ExecMultiThread;  // 0xCC
    void* reserved_52_63[12];           // 0xD0
};

// The host's live record of a filter. Only three words are read.
struct FilterInstance {
    void* reserved_0_16[17];   // 0x00
    int32_t* track;            // 0x44: current track values, declaration order
    int32_t* check;            // 0x48: current check values, non-zero = on
    void* reserved_19_23[5];   // 0x4C
    HostServices* services;    // 0x60
    void* reserved_25_34[10];  // 0x64
};

// Per-frame record: the image being edited and a scratch image of the same
// geometry. Pixel (x, y) of either image is element y * pitch + x.
struct FrameInfo {
    int32_t flags;     // word 0, not read by the plug-ins
    PixelYC* edit;     // word 1
    PixelYC* scratch;  // word 2
    int32_t width;     // word 3
    int32_t height;    // word 4
    int32_t pitch;     // word 5, in pixels
};

}  // extern "C"

static_assert(sizeof(PixelYC) == 6, "PixelYC is three packed int16 samples");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FilterDescriptor) == 35 * 4, "descriptor is 35 words");
static_assert(offsetof(FilterDescriptor, name) == 3 * 4);
static_assert(offsetof(FilterDescriptor, track_count) == 4 * 4);
static_assert(offsetof(FilterDescriptor, track_labels) == 5 * 4);
static_assert(offsetof(FilterDescriptor, track_maxima) == 8 * 4);
static_assert(offsetof(FilterDescriptor, check_count) == 9 * 4);
static_assert(offsetof(FilterDescriptor, check_defaults) == 11 * 4);
static_assert(offsetof(FilterDescriptor, process_frame) == 12 * 4);
static_assert(offsetof(FilterDescriptor, on_settings_changed) == 15 * 4);
static_assert(offsetof(FilterDescriptor, on_host_message) == 16 * 4);
static_assert(offsetof(FilterDescriptor, information) == 21 * 4);
static_assert(offsetof(FilterInstance, track) == 0x44);
static_assert(offsetof(FilterInstance, check) == 0x48);
static_assert(offsetof(FilterInstance, services) == 0x60);
static_assert(offsetof(HostServices, IsFilterActive) == 0x64);
static_assert(offsetof(HostServices, ExecMultiThread) == 0xCC);
static_assert(offsetof(FrameInfo, edit) == 4);
static_assert(offsetof(FrameInfo, scratch) == 8);
static_assert(offsetof(FrameInfo, width) == 12);
static_assert(offsetof(FrameInfo, height) == 16);
static_assert(offsetof(FrameInfo, pitch) == 20);
#endif
