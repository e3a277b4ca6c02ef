//! The service's work: one line a second in `<root>\heartbeat.log`.

use std::fs::{self, OpenOptions};
use std::io::{self, Write};
use std::path::Path;
use std::thread;
use std::time::Duration;

pub fn run(root: &Path, version: &str, panic_after_first: bool) -> ! {
    if !root.as_os_str().is_empty() {
        if let Err(error) = fs::create_dir_all(root) {
            log::warn!("{} not created: {error}", root.display());
        }
    }
    let path = root.join("heartbeat.log");
    log::info!("version {version}: a heartbeat a second in {}", path.display());
    let mut count: u64 = 0;
    loop {
        count += 1;
        match append(&path, &format!("heartbeat {version} {count}\n")) {
            Ok(()) => log::trace!("heartbeat {count}"),
            Err(error) => log::warn!("heartbeat {count} not written: {error}"),
        }
        if panic_after_first {
            panic!("the heartbeat thread panics on request");
        }
        thread::sleep(Duration::from_secs(1));
    }
}

/// Opens the file for each line, so that a line is on disk at once and the
/// file can be moved away between two of them.
fn append(path: &Path, line: &str) -> io::Result<()> {
    OpenOptions::new().create(true).append(true).open(path)?.write_all(line.as_bytes())
}
