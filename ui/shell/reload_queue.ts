// Reloads of the open vault, one at a time: a request while one runs waits for it, and
// every further request joins the one already waiting. Each reload reads the disk as
// it is when it starts, so one waiting reload covers every change seen meanwhile.
export class ReloadQueue {
  private running: Promise<void> | null = null;
  private waiting: Promise<void> | null = null;

  constructor(private readonly reload: () => Promise<void>) {}

  /** Starts `job` now when idle (the vault's first load), otherwise queues a reload. */
  request(job: () => Promise<void> = this.reload): Promise<void> {
    if (this.waiting) return this.waiting;
    if (!this.running) return this.start(job);
    const after = this.running.catch(() => {});
    const waiting = after.then(() => {
      this.waiting = null;
      return this.start(this.reload);
    });
    this.waiting = waiting;
    return waiting;
  }

  /** Whether a reload runs, and whether one waits behind it. */
  get pending(): { running: boolean; waiting: boolean } {
    return { running: this.running !== null, waiting: this.waiting !== null };
  }

  private start(job: () => Promise<void>): Promise<void> {
    const run = Promise.resolve().then(job);
    this.running = run;
    const done = () => {
      if (this.running === run) this.running = null;
    };
    run.then(done, done);
    return run;
  }
}
