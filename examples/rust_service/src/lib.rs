//! A sample service library for the tovel_mira launcher, in Rust.
//!
//! `start_service` copies the two values (the pointers die when it returns),
//! starts a worker thread and returns at once. The worker appends one line
//!
//!     heartbeat <version> <count>
//!
//! to `<root>\heartbeat.log` every second, creating the directory first, and
//! logs through the launcher (see `host_log`).
//!
//! A panic anywhere in the service is one `ERROR` record, and then the
//! process ends with status 101, the status of a Rust program whose main
//! thread panicked: a launcher idling without its service would look healthy
//! to the program that started it, while a process that ends can be seen
//! and started again.
//!
//! `RUST_SERVICE_PANIC=start` or `=worker` in the environment makes the
//! service panic there on purpose, to show what a panic does.

use std::ffi::CStr;
use std::os::raw::c_char;
use std::panic::{self, AssertUnwindSafe};
use std::path::PathBuf;
use std::process;
use std::thread;

mod heartbeat;
mod host_log;

/// What the launcher calls: the C header's `start_service_fn`.
pub type StartServiceFn = unsafe extern "C" fn(root: *const c_char, version: *const c_char) -> i32;

/// The status the process ends with after a panic.
const PANIC_STATUS: i32 = 101;

/// Returns 0 once the worker runs, -1 when it could not be started.
///
/// # Safety
/// `root` and `version` are NUL-terminated strings, valid during the call.
#[no_mangle]
pub unsafe extern "C" fn start_service(root: *const c_char, version: *const c_char) -> i32 {
    host_log::install();
    report_panics();
    // Copies, taken before anything can fail: the launcher frees both when we return.
    let root = PathBuf::from(CStr::from_ptr(root).to_string_lossy().into_owned());
    let version = CStr::from_ptr(version).to_string_lossy().into_owned();
    // No panic may unwind into the launcher, which is not Rust.
    match panic::catch_unwind(move || start(root, version)) {
        Ok(Ok(())) => 0,
        Ok(Err(error)) => {
            log::error!("the heartbeat thread could not be started: {error}");
            -1
        }
        Err(_) => process::exit(PANIC_STATUS),
    }
}
const _: StartServiceFn = start_service;

fn start(root: PathBuf, version: String) -> std::io::Result<()> {
    log::debug!("root {}, version {version}", root.display());
    if panic_requested("start") {
        panic!("start_service panics on request");
    }
    let panic_in_worker = panic_requested("worker");
    thread::Builder::new().name("heartbeat".into()).spawn(move || {
        // A panic on this thread would otherwise end only the thread.
        let beating = AssertUnwindSafe(|| heartbeat::run(&root, &version, panic_in_worker));
        if panic::catch_unwind(beating).is_err() {
            process::exit(PANIC_STATUS);
        }
    })?;
    Ok(())
}

/// Makes each panic one `ERROR` record, which says how the service ends,
/// instead of the standard report on standard error. `RUST_BACKTRACE` still
/// adds that report with its backtrace.
fn report_panics() {
    let standard_report = panic::take_hook();
    panic::set_hook(Box::new(move |info| {
        let payload = info.payload();
        let message = match (payload.downcast_ref::<&str>(), payload.downcast_ref::<String>()) {
            (Some(text), _) => text,
            (None, Some(text)) => text.as_str(),
            (None, None) => "Box<dyn Any>",
        };
        let thread = thread::current();
        let name = thread.name().unwrap_or("<unnamed>");
        let place = info.location().map_or(String::new(), |place| format!(", {place}"));
        log::error!(
            "thread '{name}' panicked at '{message}'{place}: the service ends the process with status {PANIC_STATUS}"
        );
        if matches!(std::env::var_os("RUST_BACKTRACE"), Some(value) if value != "0") {
            standard_report(info);
        }
    }));
}

fn panic_requested(place: &str) -> bool {
    std::env::var_os("RUST_SERVICE_PANIC").map_or(false, |value| value == place)
}
