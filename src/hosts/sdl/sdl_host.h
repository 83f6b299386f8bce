// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host of the real program: the screen in a desktop window, the keyboard
// from it, the speaker through the sound card, and the real clock.
//
// The game runs on a thread of its own and never waits for the window. Each
// time it pauses or reads the keyboard, the rows of the screen that changed
// are copied aside for the main thread, which owns the window: it shows the
// newest picture at most once per display refresh (one more may follow at
// once, so that a key just after a fall step is not held back), sending the
// display only what changed, and turns key presses into the key words the
// game reads. So showing a picture, which can take longer than a whole pause
// between two keyboard polls, never lengthens the game's pauses; and a game
// that only waits costs next to nothing, since the main thread sleeps until a
// key, a window event or a new picture wakes it (window_wait.h).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "headless/key_hand_over.h"
#include "hosts/sdl/audio_output.h"
#include "hosts/sdl/best_games.h"
#include "hosts/sdl/between_games_guard.h"
#include "hosts/sdl/deadline_sleep.h"
#include "hosts/sdl/display_lost.h"
#include "hosts/sdl/frame_mailbox.h"
#include "hosts/sdl/gamepad.h"
#include "hosts/sdl/host_screens.h"
#include "hosts/sdl/key_choices.h"
#include "hosts/sdl/key_mailbox.h"
#include "hosts/sdl/name_entry.h"
#include "hosts/sdl/options_screen.h"
#include "hosts/sdl/pause_gate.h"
#include "hosts/sdl/presenter.h"
#include "hosts/sdl/speaker.h"
#include "hosts/sdl/state_overlay.h"
#include "hosts/sdl/trace.h"
#include "hosts/sdl/window_memory.h"
#include "hosts/sdl/window_settings.h"
#include "hosts/sdl/window_snap.h"
#include "hosts/sdl/window_wait.h"
#include "screen/platform/cube_palette.h"
#include "screen/platform/host.h"

struct SDL_Window;
union SDL_Event;

namespace cubefall {

class SdlHost : public Host {
public:
    // The key word a quit request puts in the keyboard buffer: Esc.
    static constexpr std::uint16_t kQuitKey = 0x011B;

    explicit SdlHost(PresentPath path = PresentPath::kAuto);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Runs `game` on its own thread while the calling thread, which must be
    // the program's main thread, keeps the window. Returns what `game` returns.
    int run(const std::function<int()>& game);

    // Any thread: the player wants to leave (the window was closed, or a
    // SIGINT or SIGTERM came). It reaches the game as an Esc key, which is
    // kept back until the keyboard buffer has room for it.
    void request_quit();
    // Whether the player asked to leave that way at any time so far.
    bool quit_requested() const { return quit_requested_.load(); }

    // Before run(): the cubes' colours the player asked for (--colours);
    // without, the ones kept from the last run.
    void choose_colours(CubeColours colours) { colours_option_ = colours; }
    // Before run(): the table of best games given with --table (checked),
    // kept in the settings for the next start.
    void choose_table(std::string address) { table_option_ = std::move(address); }
    // The window's thread: whether P pauses as the Pause key does (it does
    // unless the player turns it off in the options), and so never reaches
    // the game.
    void let_p_pause(bool on) { p_pauses_ = on; }
    // Before run(), or on the game's thread between games: whether the games
    // that follow are the day's game (--daily), seeded from the midnight UTC
    // that began the day the game starts in, as every player's is that day.
    void play_daily(bool on) { daily_ = on; }

    // The game's thread, between games (after graphics mode is left): shows
    // how the game went and waits for the player's choice (kLeave too for
    // closing the window); `guarded`: keys in the screen's first second are
    // no choice (between_games_guard.h), as after a game. While `changed`
    // is given it is asked ten times a second whether `game` changed (a
    // table's answer came), and the screen is drawn again when it did.
    BetweenGamesChoice offer_another_game(const GameSummary& game, bool guarded,
                                          const std::function<bool()>& changed = {});
    // What a name is typed for between games, if one is: keys are text then.
    enum class NameFor { kNone, kBestGames, kTable };
    // The game's thread, between games: asks for the name of a game that
    // entered the best games, or of one sent to the table, on the screen
    // between games, `game` showing what is typed; every key is text
    // meanwhile (name_entry.h). Returns the entry as it ended: a closed
    // window skips the name.
    NameEntry ask_name(GameSummary& game, const std::string& offered, NameFor name_for);
    // The game's thread, between games: the best games to choose one from
    // to watch, `selected` on the bar at first. The one chosen with Enter,
    // or none for Esc (or closing the window).
    std::optional<std::size_t> choose_best_game(const std::vector<BestGame>& games, std::size_t selected,
                                                const std::string& note);
    // The game's thread, between games: the next game's keys come from a
    // recording, as with replay(), until stop_watching().
    void watch(std::uint32_t seed, std::vector<ScriptedKey> keys);
    void stop_watching();
    // After a game: its own clock at its game over.
    std::uint64_t game_length_ms() const { return game_length_ms_; }
    // The game's thread, between games: opens the options screen over the
    // screen shown, and returns when the player has closed it (or the window
    // was closed meanwhile). Nothing in a replay.
    void show_options();
    // The game's thread, after a quit key: tells the player in the window
    // that the new record was not saved, for two seconds or until a key.
    void show_record_not_saved(const std::string& why);

    // The game's thread, before each game: its keys are written down afresh
    // from here, on a game clock that starts at 0 (see KeyHandOver).
    void begin_game();
    // The game's thread, after a game: what a replay needs to play it again.
    const std::vector<ScriptedKey>& game_keys() const { return hand_over_.handed(); }
    std::optional<std::uint32_t> game_seed() const { return game_seed_; }
    ScreenMode screen_mode() const { return mode_; }

    // Before run(): the game gets its keys from a recording instead of the
    // player, at the moments they were handed over when it was played, and
    // its clock's seconds from the recording's seed. The player's keys then
    // only quit (Esc, closing the window) and pause.
    void replay(std::uint32_t seed, std::vector<ScriptedKey> keys);
    // After a replay: recorded keys the game never took, and whether it
    // waited for a key that the recording does not have (the game was ended
    // there with status 2).
    std::size_t replay_keys_left() const { return replay_ ? replay_->left() : 0; }
    bool replay_ran_out() const { return replay_ && replay_->ran_out(); }
    // Whether the watcher ended the replay early (status 1).
    bool replay_left() const { return replay_left_; }

    // The game's thread.
    std::optional<ScreenMode> detect_screen(std::string& why) override;
    void open_screen(const Framebuffer& screen) override;
    void close_screen() override;
    void delay(unsigned ms) override;
    std::uint32_t seconds() override;
    void pump_keys(KeyBuffer& buffer) override;
    void wait_for_key(KeyBuffer& buffer) override;
    void tone(unsigned hz) override;
    void game_event(GameEvent event) override;
    // A quit that came after the game took the last one as its Esc: the
    // player who closes the window again, or signals, while the record check
    // waits for another game's lock, is not kept waiting.
    bool quit_pending() override { return keys_.quit_waiting(); }

private:
    enum Notice {
        kFrame,
        kShow,
        kScreenClosed,
        kGameDone,
        kGameOver,
        kGameOverEnded,
        kQuitRequested,
        kTextEntryOn,
        kTableNameOn,
        kTextEntryOff,
        kWatchBegan,
        kWatchEnded,
        kOpenOptions
    };
    // What holds the game, as the window's thread sees it: the options, and
    // the notice that they could not be kept, as the help does.
    enum class Hold { kNone, kPauseKey, kFocus, kHelp, kOptions, kNotKept };

    // Set-up and quitting (sdl_host.cpp). notify: any thread.
    bool open_display(std::string& why);
    void finish_set_up();
    [[noreturn]] void display_lost();
    void close_all();
    // Keeps the window's size, place and fullscreen for the next run, if it
    // is shown; before it leaves fullscreen or hides.
    void save_window_settings();
    void notify(Notice notice);

    // The main thread's event loop (sdl_host_events.cpp).
    void main_loop();
    void handle(const SDL_Event& event);
    void key_down(const SDL_Event& event);
    void deliver_key(std::uint16_t word);
    void switch_colours();
    void toggle_fullscreen();
    // The pads' events and their repeats, and what they ask of the window.
    void pad_event(const SDL_Event& event);
    void tick_pads();
    std::optional<std::int64_t> pad_due_ns() const;
    void act_on_pad(const std::vector<PadAction>& actions);
    void set_fast_forward(bool on);
    // A name typed between games (sdl_host_text.cpp): the text SDL gives,
    // and the keys that end or edit it.
    void set_text_entry(NameFor name_for);
    void text_input(const SDL_Event& event);
    void typed_key(const SDL_Event& event);
    void set_watching(bool on);

    // The options screen (sdl_host_options.cpp), on the main thread: opened
    // and closed, its keys, and the options it changes taken at once.
    void open_options();
    void options_key(const SDL_Keysym& key);
    void close_options();
    void apply_options(const WindowSettings& options);
    // Whether the window's own screens are over the game's picture, where
    // the cells keep the game's own colours.
    bool own_screen_up() const { return hold_ == Hold::kHelp || hold_ == Hold::kOptions || hold_ == Hold::kNotKept; }

    // The main thread's presents (sdl_host_present.cpp).
    void present();
    void repaint_all();
    // The window is being shown: its first present waits until it is
    // exposed, or a short while at most (sdl_host_present.cpp).
    void await_expose();
    void exposed();
    // When the main loop should present next, if it wants to.
    std::int64_t present_due_ns() const;

    // The player's pause and the help (sdl_host_hold.cpp): the main thread
    // starts and ends them, the game's thread is held.
    void start_hold(Hold hold);
    void end_hold();
    void update_title();
    WindowState window_state() const;
    std::int64_t hold_while_paused();

    // The game's thread (sdl_host_game.cpp, sdl_host_replay.cpp,
    // sdl_host_screens.cpp).
    void publish_frame();
    void move_keys(KeyBuffer& buffer);
    void hand_arrived_keys(KeyBuffer& buffer);
    void wait_for_replayed_key(KeyBuffer& buffer);
    void leave_replay_if_asked();
    std::int64_t replay_speed();
    void show_own_screen(const Framebuffer& screen);
    void final_wait_over();
    std::uint16_t wait_for_own_key(std::int64_t until_ns);

    // Set up before the game starts, read-only afterwards.
    bool video_ok_ = false;
    std::string video_error_;
    std::uint32_t notice_event_ = 0;
    PresentPath path_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<WindowMemory> window_memory_;
    std::unique_ptr<WindowSnap> snap_;    // to a whole enlargement after a resize
    std::unique_ptr<AudioOutput> audio_;  // set up before the game starts, the sound card opening meanwhile
    ScreenMode mode_{640, 480};
    std::unique_ptr<Trace> trace_;  // CUBEFALL_TRACE, or none

    // The screen's changed rows, from the game's thread to the main thread.
    FrameMailbox frames_;
    std::atomic<bool> frame_notice_pending_{false};

    // Keys on their way from the window to the game's buffer.
    KeyMailbox keys_;
    std::atomic<bool> quit_requested_{false};
    // Why the player's game was quit from outside, when it says more than a
    // closed window: the terminal hung up, or the display went away.
    enum QuitCause { kNoCause, kHangUp, kDisplayLost };
    std::atomic<int> quit_cause_{kNoCause};
    // While a recording is watched, Tab held: the window's thread sets it,
    // the game's keeps to it at its next pause.
    std::atomic<bool> fast_forward_{false};
    LostDisplayWatch lost_display_{[this] {
        display_lost();
    }};
    // Where the window's thread sleeps; any thread wakes it (notify).
    WindowWait window_wait_;
    std::mutex finished_mutex_;
    std::condition_variable finished_;
    bool game_finished_ = false;

    // The player's pause: started and ended by the window's thread, held on
    // the game's.
    PauseGate pause_;

    // The game's thread.
    const Framebuffer* screen_ = nullptr;
    std::vector<std::uint8_t> last_picture_;  // the game's, as graphics mode was left
    std::uint64_t published_generation_ = 0;
    bool publish_everything_ = false;
    DeadlineSleeper sleeper_;
    unsigned sounding_hz_ = 0;         // what the game last set the speaker to
    std::int64_t last_switch_ns_ = 0;  // when, on the stream's clock
    bool waiting_after_game_ = false;
    std::uint32_t last_seed_seconds_ = 0;
    bool daily_ = false;
    // The game's clock and the keys handed over on it, for its recording.
    KeyHandOver hand_over_;
    std::optional<std::uint32_t> game_seed_;
    // A recording being watched (set before run()).
    std::optional<RecordedKeys> replay_;
    std::uint32_t replay_seed_ = 0;
    bool replay_left_ = false;
    bool keeps_no_settings_ = false;  // a --replay run: nothing of the player's is written
    std::uint64_t game_length_ms_ = 0;
    // How much faster a recording plays with Tab held, and whether it does.
    static constexpr std::int64_t kFastForward = 8;
    bool going_fast_ = false;
    // A sound block covers 43 ms of the game's clock from 60 ms back, so a
    // switch may come up to 17 ms late and still fall on its own sample; a
    // stream that runs ahead by more than 10 ms is put back at once, so that
    // this stays above 7 ms. Sound lags the picture by 60 ms, below what
    // people notice of sound that follows the picture.
    Speaker speaker_{SpeakerOptions{.latency_ns = 60'000'000, .resync_ahead_ns = 10'000'000}};
    // For the trace: the pauses and the work since the picture last changed.
    FrameTally tally_;

    // The main thread.
    std::vector<std::uint8_t> shown_;  // the picture as the window has it
    Damage damage_;                    // what changed since it was last shown
    std::uint64_t shown_number_ = 0;
    bool repaint_all_ = true;
    bool game_done_ = false;
    bool in_game_ = false;    // the game's screen is shown
    bool game_over_ = false;  // its final picture waits for a key
    bool had_focus_ = false;  // a window that never had it is not paused for losing it
    Hold hold_ = Hold::kNone;
    std::unique_ptr<StateOverlay> overlay_;  // the words over the picture (state_overlay.h)
    bool overlay_shown_ = false;             // the last present showed them
    bool keys_hint_due_ = false;             // "F1: keys" when the game's screen first shows
    bool p_pauses_ = true;                   // set before the game starts
    NameFor text_entry_ = NameFor::kNone;    // a name is typed: keys are text
    bool watching_ = false;                  // a recording is watched (the game's thread's replay_)
    bool want_present_ = false;
    std::int64_t present_slot_ns_ = std::numeric_limits<std::int64_t>::min() / 2;  // pacing, see present()
    std::int64_t expose_due_ns_ = 0;  // not 0: the shown window is not exposed yet; present then at the latest
    bool prepared_ = false;           // the first picture is painted, to be sent once exposed
    bool shown_first_ = false;        // the first present has been made
    std::int64_t refresh_ns_ = 16'666'667;
    std::unique_ptr<Gamepads> pads_;
    bool set_up_ = false;                            // the pads and the sound card, after the first picture
    std::optional<CubeColours> colours_option_;      // set before the game starts
    std::optional<std::string> table_option_;        // set before the game starts
    CubeColours colours_ = CubeColours::kOriginal;   // F2 switches
    KeyChoices key_choices_;                         // the player's second keys
    std::unique_ptr<OptionsScreen> options_screen_;  // the last one opened
    bool distinct_shown_ = false;                    // the presenter shows the cells so
};

}  // namespace cubefall
