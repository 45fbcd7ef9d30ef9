// How the reference host drives the renderer so that one refused step costs it a frame or two and
// never the rest of its run: the demo's host and the reliability sweeps' host are this one.
//
//   - A subsystem the plug-in does not give is asked for once more.
//   - Start-up: the Fullscreen setting is written and initialize called, under the settings lock;
//     a write or an initialize that is refused is tried once more (after a shutdown that releases
//     what the first try made part-way).
//   - A switch: the setting is written and setFullscreen called, under the settings lock, and tried
//     once more when refused; when both tries fail, the setting goes back to the mode in force, so
//     that the next rebuild does not try the refused mode again. The bitmaps are made anew
//     afterwards in every case (after a failure part-way they have been reset).
//   - Between frames: a display change recorded by the renderer is followed (extDisplayChanged),
//     and then the bitmaps made anew; a bitmap whose first making, recreation or restoration failed
//     is made again, once per frame, until it is back. The host draws what is there meanwhile.
//
// The settings lock (".<settings file name>.lock" beside the settings file) keeps two programs on
// one settings file from interleaving a write with the renderer's reading it back. It is waited for
// a bounded time. One that cannot be taken fails start-up and the switch with the reason, except
// where the folder takes no new file at all: nothing can write the settings there by renaming, so
// the steps go on without it (said once). A display change is followed even without the lock.
#pragma once

#include "../host/gfxExport.h"
#include "../host/gfxHostTypes.h"

#include <memory>
#include <string>
#include <vector>

class gfxBitmap;
class gfxHostBitmapFactory;
class gfxHostPreferences;
class gfxRenderer;
class gfxSubsystem;

class ENGINE_API gfxHostRecovery {
public:
    // A bitmap the host wants: loaded from the image file `name` (and the gray `alphaName` when not
    // empty), or, with a width, made blank at that size and named `name`.
    struct Wanted {
        std::string name;
        std::string alphaName;
        bool complementAlpha = false;
        int width = 0;
        int height = 0;
    };

    // Hears of every step: its name (the same in every run for the same step; a retry and a making
    // again have names of their own) when it begins, and how it ended.
    class ENGINE_API Observer {
    public:
        virtual ~Observer();
        virtual void stepBegins(const std::string& name);
        virtual void stepEnded(const std::string& name, bool succeeded);
        // A note for the user: the settings lock is missing, and why.
        virtual void note(const std::string& text);
    };

    // CreateGfxSubsystem, asked once more when it gives no subsystem with a renderer; null when the
    // second answer has none either.
    static gfxSubsystem* createSubsystem(gfxSubsystem* (*create)());

    // For the renderer on the engine window, with the host's preferences (which name the settings
    // file); the observer, when given, must outlive this object.
    gfxHostRecovery(gfxRenderer& renderer, HWND window, gfxHostPreferences& preferences,
                    Observer* observer = nullptr);
    ~gfxHostRecovery();
    gfxHostRecovery(const gfxHostRecovery&) = delete;
    gfxHostRecovery& operator=(const gfxHostRecovery&) = delete;

    // Start-up, writing `fullscreen` (0 or 1) to the Fullscreen setting first; a negative value
    // leaves the setting as it is. False when it failed for good: error() says why. Whatever its
    // outcome, the renderer's shutdown is due afterwards.
    bool start(int fullscreen);
    // Whether full screen is in force, as the settings say after the last step.
    bool inFullscreen() const;

    // The run-time switch. True when the mode asked for is in force afterwards (also when it was
    // already); false, with error(), when both tries failed.
    bool switchTo(bool fullscreen);

    // Adds a bitmap to those the host wants, and makes it now: false when it could not be made now
    // (it is made again at each prepareFrame until it is).
    bool want(const Wanted& bitmap);
    // Between frames, after the host's message pump. True when a display change was followed.
    bool prepareFrame();
    // The wanted bitmap `name`, or null when it is not there (not made, or lost in a recreation that
    // could not restore it yet).
    gfxBitmap* find(const std::string& name) const;
    // True when every wanted bitmap is there with its alpha layer.
    bool complete() const;
    // What is missing of the wanted bitmaps: file names, and "the alpha layer of <file name>".
    std::vector<std::string> missing() const;
    // Deletes every bitmap: before the renderer shuts down.
    void deleteBitmaps();

    gfxHostBitmapFactory& factory();
    // Why the last step that failed for good failed, as far as the host knows.
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
