// Runs one operation of the reference RON library on a file and prints its median CPU time and
// its peak resident memory as "seconds bytes": `ron_peer generic|typed|write|entities|catalog|
// terrain|archive FILE RUNS` (the last four read the documents of bench/ron_documents.hpp into
// records of the same fields). The time is the operation alone (reading the file before it and
// dropping the result after it stay outside) on this thread's CPU clock, the median of RUNS
// runs. The peak is the operating system's: the process's most resident memory (/proc's VmHWM),
// the file's text and the library's runtime with it. The crate runs as its users run it, on the
// system allocator: no allocation is counted, which would cost it time of its own.
use serde::{Deserialize, Serialize};
use std::collections::BTreeMap;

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

// The records of the other documents, built by a read and dropped: nothing looks at their fields.
#[allow(dead_code)]
mod documents {
    use serde::Deserialize;

    // The engine's entity scenes.
    #[derive(Deserialize)]
    struct PrefabComponent {
        name: String,
        value: String,
    }

    fn unit_rotation() -> [f32; 4] {
        [0.0, 0.0, 0.0, 1.0]
    }

    fn unit_scale() -> [f32; 3] {
        [1.0, 1.0, 1.0]
    }

    #[derive(Deserialize)]
    struct PrefabTransform {
        #[serde(default)]
        translation: [f32; 3],
        #[serde(default = "unit_rotation")]
        rotation: [f32; 4],
        #[serde(default = "unit_scale")]
        scale: [f32; 3],
    }

    impl Default for PrefabTransform {
        fn default() -> Self {
            PrefabTransform { translation: [0.0; 3], rotation: unit_rotation(), scale: unit_scale() }
        }
    }

    #[derive(Deserialize)]
    struct ChildPrefab {
        #[serde(default)]
        local: PrefabTransform,
        prefab: Prefab,
    }

    #[derive(Deserialize)]
    struct Prefab {
        name: String,
        components: Vec<PrefabComponent>,
        #[serde(default)]
        children: Vec<ChildPrefab>,
    }

    #[derive(Deserialize)]
    pub struct EntityScene {
        entities: Vec<Prefab>,
    }

    // The game's catalog.
    #[derive(Deserialize)]
    enum Category {
        Building,
        Infantry,
        Vehicle,
        Air,
    }

    #[derive(Deserialize)]
    enum Armor {
        None,
        Light,
        Heavy,
        Structure,
    }

    #[derive(Deserialize)]
    enum ExitDir {
        Nord,
        Ost,
        Sued,
        West,
    }

    #[derive(Deserialize)]
    enum Warhead {
        Gun,
        Cannon,
        Rocket,
        Explosive,
        Flame,
    }

    #[derive(Deserialize)]
    #[serde(deny_unknown_fields)]
    struct Weapon {
        range: f32,
        damage: i32,
        cooldown: u32,
        warhead: Warhead,
        splash_radius: f32,
        salvo_count: u32,
        salvo_delay: u32,
        min_range: f32,
        feuert_bergab: bool,
        bergauf_reichweite: i32,
        climbing: bool,
    }

    #[derive(Deserialize)]
    #[serde(deny_unknown_fields)]
    struct BlueprintData {
        id: String,
        category: Category,
        cost: u32,
        health: i32,
        width: u32,
        height: u32,
        energy: i32,
        armor: Armor,
        prerequisites: Vec<String>,
        producers: Vec<String>,
        speed: f32,
        #[serde(default)]
        weapon: Option<Weapon>,
        exit: ExitDir,
        sight: f32,
    }

    #[derive(Deserialize)]
    #[serde(deny_unknown_fields)]
    pub struct CatalogData {
        entries: Vec<BlueprintData>,
    }

    // A terrain of chunks.
    #[derive(Deserialize)]
    enum Surface {
        Gras,
        Sand,
        Fels,
        Wasser,
        Schnee,
    }

    #[derive(Deserialize)]
    struct Chunk {
        at: [i32; 2],
        heights: Vec<u16>,
        materials: Vec<u8>,
        surface: Surface,
        #[serde(default)]
        water: Option<f64>,
    }

    #[derive(Deserialize)]
    pub struct Terrain {
        chunk_size: u32,
        chunks: Vec<Chunk>,
    }

    // An archive: maps of names to maps of names to entries.
    #[derive(Deserialize)]
    enum Effect {
        Inert,
        Burn(u32, f32),
        Aura(Option<f64>),
        Shield { strength: u32, decay: f32, layers: Vec<u8> },
    }

    #[derive(Deserialize)]
    struct Entry {
        title: String,
        effect: Effect,
        #[serde(default)]
        note: Option<String>,
        tags: Vec<String>,
        weights: Vec<f32>,
        #[serde(default)]
        limit: Option<u32>,
    }

    #[derive(Deserialize)]
    pub struct Archive {
        version: u32,
        regions: super::BTreeMap<String, super::BTreeMap<String, Entry>>,
    }
}

fn thread_cpu_seconds() -> f64 {
    let mut ts = libc::timespec { tv_sec: 0, tv_nsec: 0 };
    unsafe { libc::clock_gettime(libc::CLOCK_THREAD_CPUTIME_ID, &mut ts) };
    ts.tv_sec as f64 + ts.tv_nsec as f64 * 1e-9
}

// Runs `op` `runs` times; gives the median CPU time of one run. What `op` returns is dropped
// after its run is timed, or kept when it runs once.
fn measure<T>(runs: usize, mut op: impl FnMut() -> T) -> f64 {
    let mut times = Vec::with_capacity(runs);
    for _ in 0..runs {
        let start = thread_cpu_seconds();
        let result = op();
        let stop = thread_cpu_seconds();
        // One run is a program reading once: it leaves what it read to the process's end, as
        // ours does, rather than taking it apart.
        if runs == 1 {
            std::mem::forget(std::hint::black_box(result));
        } else {
            drop(std::hint::black_box(result));
        }
        times.push(stop - start);
    }
    times.sort_by(|a, b| a.partial_cmp(b).unwrap());
    let middle = times.len() / 2;
    if times.len() % 2 == 1 {
        times[middle]
    } else {
        (times[middle - 1] + times[middle]) / 2.0
    }
}

// The most memory this process has held resident, in bytes: the kernel's high-water mark of
// its own memory (VmHWM). getrusage's figure would start at the spawning process's, which a
// benchmark holding the documents makes far larger than this program ever is.
fn peak_resident_bytes() -> usize {
    let status = std::fs::read_to_string("/proc/self/status").expect("the process status reads");
    status
        .lines()
        .find_map(|line| line.strip_prefix("VmHWM:"))
        .and_then(|rest| rest.trim().trim_end_matches("kB").trim().parse::<usize>().ok())
        .expect("the status names the resident high-water mark")
        * 1024
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let runs = args.get(3).and_then(|r| r.parse::<usize>().ok()).filter(|&r| r > 0);
    let (Some(runs), 4) = (runs, args.len()) else {
        eprintln!("usage: ron_peer generic|typed|write|entities|catalog|terrain|archive FILE RUNS");
        std::process::exit(2);
    };
    let text = std::fs::read_to_string(&args[2]).expect("the file reads");
    let seconds = match args[1].as_str() {
        "generic" => measure(runs, || ron::from_str::<ron::Value>(&text).expect("the text reads")),
        "typed" => measure(runs, || ron::from_str::<Scene>(&text).expect("the scene reads")),
        "write" => {
            let scene: Scene = ron::from_str(&text).expect("the scene reads");
            let config = ron::ser::PrettyConfig::new().new_line("\n".to_string()).struct_names(true);
            let configs: Vec<_> = (0..runs).map(|_| config.clone()).collect();
            let mut configs = configs.into_iter();
            measure(runs, || {
                let config = configs.next().expect("one configuration per run");
                ron::ser::to_string_pretty(&scene, config).expect("the scene writes")
            })
        }
        "entities" => {
            measure(runs, || ron::from_str::<documents::EntityScene>(&text).expect("the entity scene reads"))
        }
        "catalog" => measure(runs, || ron::from_str::<documents::CatalogData>(&text).expect("the catalog reads")),
        "terrain" => measure(runs, || ron::from_str::<documents::Terrain>(&text).expect("the terrain reads")),
        "archive" => measure(runs, || ron::from_str::<documents::Archive>(&text).expect("the archive reads")),
        other => {
            eprintln!("ron_peer: unknown operation {other}");
            std::process::exit(2);
        }
    };
    println!("{:.9} {}", seconds, peak_resident_bytes());
}
