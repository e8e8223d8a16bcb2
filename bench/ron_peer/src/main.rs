// Runs one operation of the reference RON library on a file and prints its speed and heap peak
// as "MB/s peak_MiB": `ron_peer generic|typed|write FILE`. The peak is the most live heap the
// operation added, plus the file's text, counted the same way as the C++ benchmark counts ours.
use serde::{Deserialize, Serialize};
use std::alloc::{GlobalAlloc, Layout, System};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::time::{Duration, Instant};

struct Counting;
static LIVE: AtomicUsize = AtomicUsize::new(0);
static PEAK: AtomicUsize = AtomicUsize::new(0);

fn grew(size: usize) {
    let now = LIVE.fetch_add(size, Ordering::Relaxed) + size;
    PEAK.fetch_max(now, Ordering::Relaxed);
}

unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        let p = System.alloc(layout);
        if !p.is_null() {
            grew(layout.size());
        }
        p
    }
    unsafe fn dealloc(&self, p: *mut u8, layout: Layout) {
        LIVE.fetch_sub(layout.size(), Ordering::Relaxed);
        System.dealloc(p, layout)
    }
    unsafe fn realloc(&self, p: *mut u8, layout: Layout, size: usize) -> *mut u8 {
        let q = System.realloc(p, layout, size);
        if !q.is_null() {
            LIVE.fetch_sub(layout.size(), Ordering::Relaxed);
            grew(size);
        }
        q
    }
}

#[global_allocator]
static ALLOC: Counting = Counting;

#[derive(Serialize, Deserialize)]
enum NodeKind {
    Empty,
    Mesh,
    Light,
    Camera,
}

#[derive(Serialize, Deserialize)]
struct Node {
    id: u64,
    name: String,
    parent: Option<u64>,
    kind: NodeKind,
    position: [f32; 3],
    mesh: String,
    tags: Vec<String>,
}

#[derive(Serialize, Deserialize)]
struct Scene {
    version: u32,
    nodes: Vec<Node>,
}

// Runs `op` for at least a second (and at least twice); gives the mean time of one run and
// the most heap one run added.
fn measure(mut op: impl FnMut()) -> (f64, usize) {
    let mut runs = 0u32;
    let mut added = 0usize;
    let start = Instant::now();
    while runs < 2 || start.elapsed() < Duration::from_secs(1) {
        let base = LIVE.load(Ordering::Relaxed);
        PEAK.store(base, Ordering::Relaxed);
        op();
        added = added.max(PEAK.load(Ordering::Relaxed) - base);
        runs += 1;
    }
    (start.elapsed().as_secs_f64() / runs as f64, added)
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 3 {
        eprintln!("usage: ron_peer generic|typed|write FILE");
        std::process::exit(2);
    }
    let text = std::fs::read_to_string(&args[2]).expect("the file reads");
    let (seconds, added, bytes, held) = match args[1].as_str() {
        "generic" => {
            let (s, a) = measure(|| {
                let v: ron::Value = ron::from_str(&text).expect("the text reads");
                std::hint::black_box(v);
            });
            (s, a, text.len(), text.len())
        }
        "typed" => {
            let (s, a) = measure(|| {
                let v: Scene = ron::from_str(&text).expect("the scene reads");
                std::hint::black_box(v);
            });
            (s, a, text.len(), text.len())
        }
        "write" => {
            let scene: Scene = ron::from_str(&text).expect("the scene reads");
            let config = ron::ser::PrettyConfig::new().new_line("\n".to_string()).struct_names(true);
            let written = ron::ser::to_string_pretty(&scene, config.clone()).expect("the scene writes");
            let (s, a) = measure(|| {
                let out = ron::ser::to_string_pretty(&scene, config.clone()).expect("the scene writes");
                std::hint::black_box(out);
            });
            (s, a, written.len(), 0)
        }
        other => {
            eprintln!("ron_peer: unknown operation {other}");
            std::process::exit(2);
        }
    };
    println!("{:.2} {:.1}", bytes as f64 / 1e6 / seconds, (added + held) as f64 / (1024.0 * 1024.0));
}
