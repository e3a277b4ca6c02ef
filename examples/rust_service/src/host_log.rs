//! The `log` crate's records, written by the launcher that hosts the
//! library: through its filter (`TOVEL_MIRA_LOG`), in its line format, on
//! its stream. The launcher exports the table `tovel_mira_host`; under a
//! host without it, records up to `info` go to standard error in the same
//! format.

use log::{Level, LevelFilter, Log, Metadata, Record};
use std::io::{self, Write};
use std::os::raw::c_char;

/// `struct tovel_mira_host` of the C header. Later versions only append
/// fields, so a table at least this long has all of these.
#[repr(C)]
pub struct Host {
    size: u32,
    version: u32,
    log_enabled: unsafe extern "C" fn(level: i32, target: *const c_char, target_len: usize) -> i32,
    log: unsafe extern "C" fn(
        level: i32,
        target: *const c_char,
        target_len: usize,
        message: *const c_char,
        message_len: usize,
    ),
}

/// What the standard error fallback writes, having no filter to ask.
const FALLBACK_LEVEL: LevelFilter = LevelFilter::Info;

pub enum HostLog {
    Launcher(&'static Host),
    StandardError,
}

/// Installs the logger for the `log` macros of the whole library. Call it
/// once from `start_service`: the launcher's export is looked up then, not in
/// `DllMain`, where the loader lock is held.
pub fn install() {
    let logger: &'static HostLog = Box::leak(Box::new(match find_host() {
        Some(host) => HostLog::Launcher(host),
        None => HostLog::StandardError,
    }));
    if log::set_logger(logger).is_ok() {
        log::set_max_level(logger.max_level());
    }
}

/// The record levels' numbers of the launcher's API.
pub fn host_level(level: Level) -> i32 {
    match level {
        Level::Error => 1,
        Level::Warn => 2,
        Level::Info => 3,
        Level::Debug => 4,
        Level::Trace => 5,
    }
}

impl HostLog {
    fn max_level(&self) -> LevelFilter {
        match self {
            // The launcher's filter decides, in `enabled`.
            HostLog::Launcher(_) => LevelFilter::Trace,
            HostLog::StandardError => FALLBACK_LEVEL,
        }
    }
}

impl Log for HostLog {
    fn enabled(&self, metadata: &Metadata) -> bool {
        match self {
            HostLog::Launcher(host) => {
                let target = metadata.target();
                // SAFETY: the launcher's function takes any level and a text by pointer and length.
                unsafe { (host.log_enabled)(host_level(metadata.level()), target.as_ptr().cast(), target.len()) != 0 }
            }
            HostLog::StandardError => metadata.level() <= FALLBACK_LEVEL,
        }
    }

    fn log(&self, record: &Record) {
        // The `log` macros ask only the maximum level: a record the filter
        // refuses is not formatted at all.
        if !self.enabled(record.metadata()) {
            return;
        }
        let formatted;
        let message = match record.args().as_str() {
            Some(text) => text,
            None => {
                formatted = record.args().to_string();
                &formatted
            }
        };
        let target = record.target();
        match self {
            HostLog::Launcher(host) => {
                // SAFETY: both texts are valid for the call, which copies what it keeps.
                unsafe {
                    (host.log)(
                        host_level(record.level()),
                        target.as_ptr().cast(),
                        target.len(),
                        message.as_ptr().cast(),
                        message.len(),
                    )
                }
            }
            HostLog::StandardError => {
                // One write for the line, so that lines of two threads do not mix.
                let line = format!("{} [{target}] {message}\n", record.level());
                let _ = io::stderr().lock().write_all(line.as_bytes());
            }
        }
    }

    fn flush(&self) {}
}

#[cfg(windows)]
fn find_host() -> Option<&'static Host> {
    use std::ffi::c_void;
    use std::mem;
    use std::ptr;

    #[link(name = "kernel32")]
    extern "system" {
        fn GetModuleHandleW(name: *const u16) -> *mut c_void;
        fn GetProcAddress(module: *mut c_void, name: *const c_char) -> *mut c_void;
    }
    type HostFn = unsafe extern "C" fn() -> *const Host;

    // SAFETY: a null name asks for the process's exe, which stays loaded;
    // the export, where there is one, has the type of `HostFn`.
    unsafe {
        let exe = GetModuleHandleW(ptr::null());
        let export = GetProcAddress(exe, b"tovel_mira_host\0".as_ptr().cast());
        if export.is_null() {
            return None;
        }
        let table = mem::transmute::<*mut c_void, HostFn>(export)();
        if table.is_null() || ((*table).size as usize) < mem::size_of::<Host>() {
            return None;
        }
        Some(&*table)
    }
}

#[cfg(not(windows))]
fn find_host() -> Option<&'static Host> {
    None
}
