// Runs one operation of the reference RON library on a file and prints its median CPU time and
// its heap peak as "seconds bytes": `ron_peer generic|typed|write FILE RUNS`. Both are taken
// the way the C++ benchmark takes ours: the operation alone (reading the file before it and
// dropping the result after it stay outside) on this thread's CPU clock, the median of RUNS
// runs; the peak is the most live heap one run added, counted in the allocator's usable sizes,
// plus the bytes of the file's text the operation works on.
use serde::{Deserialize, Serialize};
use std::alloc::{GlobalAlloc, Layout, System};
use std::sync::atomic::{AtomicUsize, Ordering};

struct Counting;
static LIVE: AtomicUsize = AtomicUsize::new(0);
static PEAK: AtomicUsize = AtomicUsize::new(0);

fn usable(p: *mut u8) -> usize {
    // The system allocator is glibc's malloc, which the C++ side counts the same way.
    unsafe { libc::malloc_usable_size(p as *mut libc::c_void) }
}

fn grew(size: usize) {
    let now = LIVE.fetch_add(size, Ordering::Relaxed) + size;
    PEAK.fetch_max(now, Ordering::Relaxed);
}

unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        let p = System.alloc(layout);
        if !p.is_null() {
            grew(usable(p));
        }
        p
    }
    unsafe fn dealloc(&self, p: *mut u8, layout: Layout) {
        LIVE.fetch_sub(usable(p), Ordering::Relaxed);
        System.dealloc(p, layout)
    }
    unsafe fn realloc(&self, p: *mut u8, layout: Layout, size: usize) -> *mut u8 {
        let before = usable(p);
        let q = System.realloc(p, layout, size);
        if !q.is_null() {
            LIVE.fetch_sub(before, Ordering::Relaxed);
            grew(usable(q));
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
    rotation: [f32; 4],
    scale: [f32; 3],
    mesh: String,
    tags: Vec<String>,
}

#[derive(Serialize, Deserialize)]
struct Scene {
    version: u32,
    nodes: Vec<Node>,
}

fn thread_cpu_seconds() -> f64 {
    let mut ts = libc::timespec { tv_sec: 0, tv_nsec: 0 };
    unsafe { libc::clock_gettime(libc::CLOCK_THREAD_CPUTIME_ID, &mut ts) };
    ts.tv_sec as f64 + ts.tv_nsec as f64 * 1e-9
}

// Runs `op` `runs` times; gives the median CPU time of one run and the most heap one run added.
// What `op` returns is dropped after its run is timed.
fn measure<T>(runs: usize, mut op: impl FnMut() -> T) -> (f64, usize) {
    let mut times = Vec::with_capacity(runs);
    let mut added = 0usize;
    for _ in 0..runs {
        let base = LIVE.load(Ordering::Relaxed);
        PEAK.store(base, Ordering::Relaxed);
        let start = thread_cpu_seconds();
        let result = op();
        let stop = thread_cpu_seconds();
        added = added.max(PEAK.load(Ordering::Relaxed) - base);
        std::hint::black_box(result);
        times.push(stop - start);
    }
    times.sort_by(|a, b| a.partial_cmp(b).unwrap());
    let middle = times.len() / 2;
    let median = if times.len() % 2 == 1 { times[middle] } else { (times[middle - 1] + times[middle]) / 2.0 };
    (median, added)
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let runs = args.get(3).and_then(|r| r.parse::<usize>().ok()).filter(|&r| r > 0);
    let (Some(runs), 4) = (runs, args.len()) else {
        eprintln!("usage: ron_peer generic|typed|write FILE RUNS");
        std::process::exit(2);
    };
    let text = std::fs::read_to_string(&args[2]).expect("the file reads");
    let (seconds, added, held) = match args[1].as_str() {
        "generic" => {
            let (s, a) = measure(runs, || ron::from_str::<ron::Value>(&text).expect("the text reads"));
            (s, a, text.len())
        }
        "typed" => {
            let (s, a) = measure(runs, || ron::from_str::<Scene>(&text).expect("the scene reads"));
            (s, a, text.len())
        }
        "write" => {
            let scene: Scene = ron::from_str(&text).expect("the scene reads");
            let config = ron::ser::PrettyConfig::new().new_line("\n".to_string()).struct_names(true);
            let configs: Vec<_> = (0..runs).map(|_| config.clone()).collect();
            let mut configs = configs.into_iter();
            let (s, a) = measure(runs, || {
                let config = configs.next().expect("one configuration per run");
                ron::ser::to_string_pretty(&scene, config).expect("the scene writes")
            });
            (s, a, 0)
        }
        other => {
            eprintln!("ron_peer: unknown operation {other}");
            std::process::exit(2);
        }
    };
    println!("{:.9} {}", seconds, added + held);
}
