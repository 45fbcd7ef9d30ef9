// Reference counts, object lifetime, the window calls, scripted results and the journal.
#include "standin.h"

using namespace standin_test;

namespace {

// Fixture for the tests below, which share dd and window from StandIn. They check exact reference
// counts and live-object totals, so an extra AddRef or a missing Release in a test changes the
// numbers expected further down.
class Objects : public StandIn {};

TEST_F(Objects, ReferenceCountsAreHonestAndEveryChildHoldsItsDirectDraw) {
    windowed();
    EXPECT_EQ(dd->AddRef(), 2u);
    EXPECT_EQ(dd->Release(), 1u);
    IDirectDrawSurface7* screen = primary();
    IDirectDrawSurface7* back = offscreen(64, 48);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    // The test's own reference plus one each for the primary surface, the off-screen surface and
    // the clipper make 4.
    EXPECT_EQ(softdd::refCount(dd), 4u);
    EXPECT_EQ(softdd::liveObjects().surfaces, 2);

    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    // The clipper now has two owners, the test and the surface. The test lets go first, so the
    // clipper lives on until SetClipper(nullptr) drops the surface's reference.
    ASSERT_EQ(screen->SetClipper(clipper), DD_OK);
    ASSERT_EQ(screen->SetClipper(clipper), DD_OK);
    EXPECT_EQ(softdd::refCount(clipper), 2u) << "attaching the same clipper again adds nothing";
    EXPECT_EQ(clipper->Release(), 1u);
    EXPECT_EQ(softdd::liveObjects().clippers, 1) << "the surface still holds it";
    ASSERT_EQ(screen->SetClipper(nullptr), DD_OK);
    EXPECT_EQ(softdd::liveObjects().clippers, 0);

    IDirectDrawSurface7* same = nullptr;
    // A successful QueryInterface returns the same pointer and adds a reference, which is why back
    // takes two Release calls below to reach 0. The refused one adds none and must overwrite same
    // with null.
    ASSERT_EQ(back->QueryInterface(IID_IUnknown, reinterpret_cast<LPVOID*>(&same)), S_OK);
    EXPECT_EQ(same, back);
    EXPECT_EQ(back->QueryInterface(IID_IDirectDraw7, reinterpret_cast<LPVOID*>(&same)), E_NOINTERFACE);
    EXPECT_EQ(same, nullptr);
    EXPECT_EQ(back->Release(), 1u);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(screen->Release(), 0u);
    // With the clipper and both surfaces gone, their references on dd are gone too, leaving the
    // one the test started with.
    EXPECT_EQ(softdd::refCount(dd), 1u);
    EXPECT_EQ(dd->Release(), 0u);
    const softdd::LiveCounts none = softdd::liveObjects();
    EXPECT_EQ(none.directDraw + none.surfaces + none.clippers, 0);
}

// The plug-in's teardown releases the DirectDraw object until it reports 0 while bitmaps still
// hold surfaces; those must stay safe to call and to release.
TEST_F(Objects, SurfacesOutlivingTheirDirectDrawAreOrphanedSafely) {
    exclusive();
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    IDirectDrawSurface7* front = flipChain();
    IDirectDrawSurface7* bitmap = offscreen(32, 32);
    IDirectDrawSurface7* other = offscreen(32, 32);
    ASSERT_NE(bitmap, nullptr);
    // Releasing the front surface must take the whole chain with it. Were a chained surface still
    // holding dd, the count after the next dd->Release would be above 2.
    ASSERT_EQ(front->Release(), 0u);
    ULONG count = dd->Release();
    // Before this release dd was at 3: its own reference and one for each of the two bitmaps.
    EXPECT_EQ(count, 2u);
    // These further calls use up the references that belong to the bitmaps, so dd is destroyed
    // while both surfaces are still live.
    while (count > 0)
        count = dd->Release();
    EXPECT_EQ(softdd::liveObjects().directDraw, 0);
    EXPECT_EQ(softdd::liveObjects().surfaces, 2);
    EXPECT_EQ(softdd::currentMode().width, 1024) << "the destroyed object gave the desktop its mode back";

    DDSURFACEDESC2 d = emptyDesc();
    DDBLTFX fx = fillFx(0);
    EXPECT_EQ(bitmap->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDOBJECT);
    EXPECT_EQ(bitmap->GetSurfaceDesc(&d), DDERR_INVALIDOBJECT);
    EXPECT_EQ(bitmap->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDOBJECT);
    // Here source and destination are both orphans, and the call must answer with an error without
    // reaching for the destroyed device.
    EXPECT_EQ(other->BltFast(0, 0, bitmap, nullptr, 0), DDERR_INVALIDOBJECT);
    EXPECT_EQ(bitmap->Restore(), DDERR_INVALIDOBJECT);
    // Release has to keep working on an orphan. It frees the surface without trying to give back a
    // reference to a DirectDraw object that no longer exists.
    EXPECT_EQ(bitmap->Release(), 0u);
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(softdd::liveObjects().surfaces, 0);

    // A new device starts from a clean display system.
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID*>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    // The old dd had already reached 0, so overwriting the pointer above lost no reference.
    windowed();
    IDirectDrawSurface7* screen = primary();
    ASSERT_NE(screen, nullptr);
    screen->Release();
    dd->Release();
}

TEST_F(Objects, ResetForgetsLiveObjectsButKeepsThemSafe) {
    windowed();
    IDirectDrawSurface7* s = offscreen(8, 8);
    IDirectDrawSurface7* screen = primary();
    ASSERT_NE(screen, nullptr);
    // The pointers s, screen and dd stay in the test's hands across the reset. The totals drop to
    // 0 at once, but the objects must still accept calls until they are released.
    softdd::reset();
    EXPECT_EQ(softdd::liveObjects().surfaces, 0);
    EXPECT_EQ(softdd::liveObjects().directDraw, 0);
    DDSURFACEDESC2 d = emptyDesc();
    EXPECT_EQ(s->GetSurfaceDesc(&d), DDERR_INVALIDOBJECT);
    // Starting from a non-null pointer makes the null check below meaningful: a failed
    // CreateSurface has to clear its output.
    IDirectDrawSurface7* created = s;
    EXPECT_EQ(dd->CreateSurface(&d, &created, nullptr), DDERR_INVALIDOBJECT);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(screen->Release(), 0u);
    // One call is enough here, because neither surface has left a reference behind on dd.
    EXPECT_EQ(dd->Release(), 0u);
    // For an object that is already gone, refCount answers 0.
    EXPECT_EQ(softdd::refCount(dd), 0u);
}

TEST_F(Objects, WindowCalls) {
    // The nines make sure that a left edge of 0 was written by the call and was not there before.
    RECT r = {9, 9, 9, 9};
    ASSERT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    POINT p = {640, 480};
    ASSERT_TRUE(ClientToScreen(window, &p));
    // The window's client area starts at (100, 50) on the screen, so (640, 480) becomes (640 +
    // 100, 480 + 50) = (740, 530).
    EXPECT_EQ(p.x, 740);
    EXPECT_EQ(p.y, 530);

    HWND unknown = reinterpret_cast<HWND>(0x99);
    EXPECT_FALSE(GetClientRect(unknown, &r));
    EXPECT_FALSE(GetClientRect(window, nullptr));
    EXPECT_FALSE(ClientToScreen(unknown, &p));
    EXPECT_FALSE(ShowWindow(unknown, SW_RESTORE));

    ASSERT_TRUE(softdd::minimizeWindow(window));
    // ShowWindow returns whether the window was visible before, not whether it succeeded, and a
    // minimized window counts as visible.
    EXPECT_TRUE(ShowWindow(window, SW_RESTORE)) << "it was visible, if minimized";
    softdd::WindowInfo info = softdd::windowInfo(window);
    EXPECT_FALSE(info.minimized);
    EXPECT_EQ(info.restoreCalls, 1);
    // An unsupported show command is refused and not counted, so showCalls stays at 1 from the
    // SW_RESTORE above, which was counted in both showCalls and restoreCalls.
    EXPECT_FALSE(ShowWindow(window, 42));
    EXPECT_EQ(softdd::windowInfo(window).showCalls, 1);

    ASSERT_TRUE(softdd::destroyWindow(window));
    // A destroyed window can still be asked about; the answer just says that it does not exist.
    EXPECT_FALSE(softdd::windowInfo(window).exists);
    EXPECT_FALSE(GetClientRect(window, &r));
}

TEST_F(Objects, ScriptedResultsAnswerInsteadOfTheCall) {
    windowed();
    IDirectDrawSurface7* a = offscreen(4, 4);
    IDirectDrawSurface7* b = offscreen(4, 4);
    DDBLTFX fx = fillFx(0xAB);
    softdd::clearJournal();

    // Only on b, twice; a is unaffected, and scripted calls draw nothing.
    softdd::scriptResult(softdd::Method::Blt, DDERR_WASSTILLDRAWING, 2, b);
    // A call on another surface passes the script by without using up one of its two answers.
    EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(b->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(Pixels(b).get(0, 0), 0u);
    EXPECT_EQ(b->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(b->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(Pixels(b).get(0, 0), 0xABu);
    // Scripted calls count like real ones: one on a, and three on b of which two were scripted.
    EXPECT_EQ(softdd::countCalls(softdd::Method::Blt), 4u);
    EXPECT_EQ(softdd::countCalls(softdd::Method::Blt, b), 3u);

    // The k-th call from now, whatever it is.
    softdd::failCall(2, DDERR_GENERIC);
    RECT r;
    // Window calls take part in the countdown. GetClientRect is call 1 and succeeds, the first
    // Restore is call 2 and fails, and the second Restore runs normally again.
    EXPECT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(a->Restore(), DDERR_GENERIC);
    EXPECT_EQ(a->Restore(), DD_OK);

    softdd::scriptResult(softdd::Method::ShowWindow, DDERR_GENERIC);
    softdd::scriptResult(softdd::Method::GetPrivateProfileIntA, DD_OK);
    // ShowWindow returns a BOOL, so the scripted failure shows up as FALSE, and the window itself
    // is not restored.
    EXPECT_FALSE(ShowWindow(window, SW_RESTORE));
    EXPECT_EQ(softdd::windowInfo(window).restoreCalls, 0);
    // The caller gets its default of 17, not the scripted DD_OK, whose value is 0.
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 17, "/nonexistent/x.ini"), 17u);

    softdd::scriptResult(softdd::Method::Lock, DDERR_SURFACELOST, 5);
    // Five Lock failures are still waiting here; clearing must drop them all or the next Lock
    // would fail.
    softdd::clearScripts();
    DDSURFACEDESC2 d = emptyDesc();
    EXPECT_EQ(a->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(a->Unlock(nullptr), DD_OK);
    a->Release();
    b->Release();
}

TEST_F(Objects, TheJournalRecordsEachCallWithItsArguments) {
    windowed();
    IDirectDrawSurface7* dst = offscreen(16, 16);
    IDirectDrawSurface7* src = offscreen(8, 8);
    softdd::clearJournal();
    // Only the difference is compared later, since clearing the journal is not relied on to
    // restart the call counter.
    const uint64_t before = softdd::callCount();

    RECT to = {1, 2, 9, 10}, from = {0, 0, 4, 4};
    DDBLTFX fx = fillFx(0x77);
    dst->Blt(&to, src, &from, DDBLT_WAIT, nullptr);
    dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    dst->BltFast(3, 4, src, &from, DDBLTFAST_WAIT);
    DDSURFACEDESC2 d = emptyDesc();
    // The right edge of 17 is one past the 16-pixel surface. The refused Lock must still be
    // recorded, with the rectangle as passed.
    RECT bad = {0, 0, 17, 1};
    dst->Lock(&bad, &d, DDLOCK_WAIT, nullptr);
    dst->AddRef();
    dst->Release();

    const std::vector<softdd::JournalEntry>& j = softdd::journal();
    // Two Blt, one BltFast, one Lock, one AddRef and one Release, in call order.
    ASSERT_EQ(j.size(), 6u);
    EXPECT_EQ(softdd::callCount() - before, 6u);
    EXPECT_EQ(j[0].method, softdd::Method::Blt);
    EXPECT_EQ(j[0].object, dst);
    EXPECT_EQ(j[0].other, src);
    EXPECT_TRUE(j[0].hasRect[0] && j[0].hasRect[1]);
    EXPECT_EQ(j[0].rect[0].right, 9);
    EXPECT_EQ(j[0].flags, DDBLT_WAIT);
    EXPECT_EQ(j[0].result, DD_OK);
    EXPECT_FALSE(j[1].hasRect[0]);
    EXPECT_EQ(j[1].fill, 0x77u);
    EXPECT_EQ(j[2].method, softdd::Method::BltFast);
    // BltFast takes only a position, so the journal works out the destination rectangle: (3, 4)
    // plus the 4x4 source gives (3, 4, 7, 8).
    EXPECT_EQ(j[2].rect[0].left, 3);
    EXPECT_EQ(j[2].rect[0].bottom, 8);
    EXPECT_EQ(j[3].result, DDERR_INVALIDRECT);
    EXPECT_EQ(j[3].rect[0].right, 17);
    // For AddRef and Release the result field holds the new reference count, not an HRESULT.
    EXPECT_EQ(j[4].result, 2);
    EXPECT_EQ(j[5].method, softdd::Method::Release);
    EXPECT_EQ(j[5].result, 1);
    EXPECT_STREQ(softdd::methodName(j[5].method), "Release");
    EXPECT_STREQ(softdd::methodName(softdd::Method::WritePrivateProfileStringA),
                 "WritePrivateProfileStringA");
    dst->Release();
    src->Release();
}

// The journal off records nothing while calls are still counted and scripts still answer; on, it
// keeps the newest entries up to its limit, dropping the older half when it is reached; a reset
// empties it and it records again from the start.
TEST_F(Objects, TheJournalRecordsOnlyWhileOnAndKeepsItsNewestEntriesAtItsLimit) {
    windowed();
    IDirectDrawSurface7* s = offscreen(4, 4);
    softdd::clearJournal();
    DDSURFACEDESC2 d = emptyDesc();

    softdd::setJournalEnabled(false);
    const uint64_t before = softdd::callCount();
    EXPECT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    softdd::scriptResult(softdd::Method::GetSurfaceDesc, DDERR_SURFACELOST, 1, s);
    EXPECT_EQ(s->GetSurfaceDesc(&d), DDERR_SURFACELOST);
    EXPECT_EQ(softdd::callCount() - before, 2u);
    EXPECT_TRUE(softdd::journal().empty());

    softdd::setJournalEnabled(true);
    // This must equal the journal's own limit of 1048576 entries, because the sizes and indices
    // below are derived from it.
    constexpr size_t limit = static_cast<size_t>(1) << 20;
    RECT whole = {0, 0, 4, 4};
    // The journal is empty when the loop starts, so it ends exactly full with nothing dropped yet.
    for (size_t i = 0; i < limit; ++i)
        s->GetSurfaceDesc(&d);
    ASSERT_EQ(softdd::journal().size(), limit);
    EXPECT_EQ(s->Lock(&whole, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    const std::vector<softdd::JournalEntry>& j = softdd::journal();
    // Lock finds the journal full, so the older 524288 entries go and 524288 stay. Lock lands at
    // index 524288 and Unlock at 524289, giving 524290 in all.
    ASSERT_EQ(j.size(), limit / 2 + 2);
    EXPECT_EQ(j[limit / 2 - 1].method, softdd::Method::GetSurfaceDesc);
    EXPECT_EQ(j[limit / 2].method, softdd::Method::Lock);
    EXPECT_TRUE(j[limit / 2].hasRect[0]);
    EXPECT_EQ(j[limit / 2].rect[0].right, 4);
    EXPECT_EQ(j[limit / 2].result, DD_OK);
    EXPECT_EQ(j[limit / 2 + 1].method, softdd::Method::Unlock);
    s->Release();

    softdd::reset();
    EXPECT_TRUE(softdd::journal().empty());
    softdd::setDesktopMode(800, 600, 16);
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID*>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    // Setting the desktop mode is a control call and leaves no entry, so the creation is the only
    // one.
    ASSERT_EQ(softdd::journal().size(), 1u);
    EXPECT_EQ(softdd::journal()[0].method, softdd::Method::DirectDrawCreateEx);
    EXPECT_EQ(softdd::journal()[0].result, DD_OK);
}

} // namespace
